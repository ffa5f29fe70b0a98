// Window definitions: the declarative resource files that describe windows, one file per source
// module, and their loader.
//
// FORMAT
// ------
// The syntax is the definition language's (platform/deflang/language.h), read by its parser. A
// definition file is UTF-8 text made of statements, one per line. A statement is
//
//     <kind> [?Equate] ["text"] attribute attribute ...
//
// where an attribute is a bare word ("hide", "req") or a word with arguments in parentheses
// ("at(8,20,60,10)", "use(INM:ItemID)", "format(\"64L(2)|M~Item ID~@s15@\")"). Arguments are
// separated by commas; an argument is a quoted string or bare text up to the next comma or closing
// parenthesis. Strings are in double quotes; inside them \" is a quote and \\ a backslash. A line
// ending in a backslash (outside a string) continues on the next line. "#" outside a string starts
// a comment that runs to the end of the line. Blank lines are ignored. Words are case-insensitive;
// equates, use names and strings keep their case. (In the example below the list statement is
// split over two lines for this comment only; a real file ends the first line with a backslash.)
//
// Containers (window, sheet, tab, group, option, menubar, menu, toolbar) hold the statements that
// follow up to their matching "end". Every window is a top-level block:
//
//     window BrowseSample "Browse the Sample File" at(0,0,400,240) font("Segoe UI",9) resize
//       prompt "&Name:" at(8,8)
//       entry ?Locator use(LOC:Locator) at(40,8,80,10) picture(@s20) upr
//       list ?Browse:1 at(8,22,384,180) vscroll alrt(MouseLeft2) dragid("List")
//            format("80L(2)|M*~Name~@s30@60R(2)|M*~Qty~@n-10.2@")     <- continued (see above)
//       button ?Insert "&Add" at(200,208,45,14) key(InsertKey)
//       button ?Close "Cl&ose" at(300,208,45,14) key(F10Key)
//     end
//
// Controls are numbered 1, 2, ... in the order they appear in their window. A control without an
// equate takes "?" followed by its use name ("?INM:ItemID"); a second control with the same use
// takes ":2" after it, and so on. Controls with neither get "?<Kind><number>" ("?Prompt3").
//
// Kinds: window, entry, text, prompt, string, button, check, option, radio, droplist, combo, spin,
// list, sheet, tab, group, panel, box, image, region, progress, menubar, menu, item, separator,
// toolbar.
//
// Window attributes: at(x,y,w,h) font(name,size,colour,style) icon(file) resize maxsize(w,h)
// minsize(w,h) center system gray timer(hundredths) alrt(key,...) help(topic) color(colour)
// status modal mdi.
// Control attributes (each valid only on the kinds that have a use for it; the loader refuses the
// others): at(x,y[,w,h]) use(name) font(name,size,colour,style) color(fg[,bg[,selfg,selbg]])
// fill(colour) picture(@pic) tip(text) icon(file) cursor(file) std(action) key(keyname)
// alrt(key,...) hide disable readonly req upr cap skip trn flat password single vscroll hscroll
// imm default wizard left right center decimal format(list format) from(item|item|#value...)
// drop(count[,width]) value(true[,false]) (check) or value(v) (radio) range(low,high) step(n)
// dragid(id,...) dropid(id,...) image(file)
//
// An image with hscroll or vscroll shows its picture at the picture's own size (Control::imageWidth)
// in a view at the control's place and size, with scroll bars where the picture is larger.
//
// Colours are numbers in 0x00BBGGRR form: decimal, 0x hexadecimal, or -1 for none.
// Fonts: style is the weight (400, 700) plus 0x1000 italic, 0x2000 underline.
// Keys use the names of keys.h ("F10Key", "InsertKey", "AltI", "CtrlAltD", "MouseLeft2").
// "from" items are separated by "|"; an item followed by an item starting with "#" takes that
// as its stored value ("Warehouse|#W|Truck|#T").
//
// Any unknown kind, unknown attribute, attribute on a kind that has no use for it, bad argument,
// missing "end", stray "end" or duplicate equate is an error naming the file and line.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/deflang/error.h"
#include "platform/ui/control.h"

namespace plr::ui {

// The error of the definition language: file, line, column and message.
using DefinitionError = deflang::DefinitionError;

struct WindowDef {
  std::string name;  // the window's identifier (usually its procedure name)
  std::string title;
  Rect at;
  Font font;
  std::string icon;
  bool resizable = false;
  int maxWidth = 0, maxHeight = 0;
  int minWidth = 0, minHeight = 0;
  bool centered = false;
  bool system = true;
  bool gray = false;
  bool modal = true;
  bool status = false;
  int timer = 0;  // hundredths of a second; 0 none
  core::Colour colour = core::kNoColour;
  std::vector<KeyCode> alerts;
  std::string helpTopic;
  std::vector<Control> controls;  // in number order: controls[i].id == i + 1
  std::string sourceFile;
  int sourceLine = 0;
};

// Items of a "from" attribute: "A|B|#b" gives A (value A) and B (value b).
std::vector<DropItem> ParseFrom(std::string_view text);

// All window definitions of one source module.
class ResourceFile {
 public:
  // Parses definition text; `fileName` is used in error messages. Throws DefinitionError.
  static ResourceFile Parse(std::string_view text, const std::string& fileName);
  // Reads and parses a file. Throws DefinitionError (also when the file cannot be read).
  static ResourceFile Load(const std::string& path);

  const WindowDef* Find(std::string_view name) const;
  // The definition shared with the caller; nullptr when the file does not define it.
  std::shared_ptr<const WindowDef> Share(std::string_view name) const;
  // Throws std::out_of_range naming the window and the file.
  const WindowDef& Get(std::string_view name) const;
  std::vector<std::string> Names() const;
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::map<std::string, std::shared_ptr<const WindowDef>, std::less<>> windows_;
};

// Window definitions known to the process: each module registers its resource file once (from
// text compiled into the program or from a file); procedures then open windows by name.
//
// Safe to use from several threads: two procedures opening their first windows on two threads may
// both register and look up at once. Replacing a module's definitions never pulls a definition from
// under an open window: a window holds its definition (Share), and the definitions that Find and Get
// handed out stay valid until Clear.
class ResourceRegistry {
 public:
  static ResourceRegistry& Instance();
  // Adds (or replaces) a module's definitions. Throws DefinitionError (nothing changes then).
  void AddText(std::string_view text, const std::string& fileName);
  void AddFile(const std::string& path);
  // Adds a module's definitions unless a module of that name is registered already (the first
  // caller on any thread parses them; the others wait and find them). Throws DefinitionError.
  void AddTextOnce(std::string_view text, const std::string& fileName);
  // The definition of a window, shared with the caller; nullptr when no module defines it.
  std::shared_ptr<const WindowDef> Share(std::string_view name) const;
  // The definition of a window; throws std::out_of_range when no module defines it.
  const WindowDef& Get(std::string_view name) const;
  const WindowDef* Find(std::string_view name) const;
  // Forgets every module; definitions handed out by Find and Get are released (Share keeps its own).
  void Clear();

 private:
  void Install(ResourceFile file, const std::string& fileName);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const ResourceFile>, std::less<>> files_;
  // Replaced modules, kept so references from Find and Get stay valid until Clear.
  std::vector<std::shared_ptr<const ResourceFile>> retired_;
};

}  // namespace plr::ui
