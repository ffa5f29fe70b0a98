// The report designer's state without widgets: the design being edited, the selection, the undo and
// redo history and the field list. Every change the designer's canvas makes is one operation here, so
// tests make the same changes the canvas does, and the canvas (platform/report/designer) only shows
// the model and turns mouse and keys into these calls.
//
// Each operation that changes the design records the design as it was for Undo; Redo replays what
// Undo took back; a new change empties the Redo history. Operations refuse bad input with a message
// (an unknown field, a filter or picture that does not compile) and change nothing then.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/report/runtime/design.h"
#include "platform/report/runtime/expression.h"
#include "platform/report/runtime/runtime_report.h"

namespace plr::report::runtime {

struct Selection {
  int band = -1;
  int object = -1;  // -1: the band itself
  friend bool operator==(const Selection&, const Selection&) = default;
};

class DesignerModel {
 public:
  // Edits `report.design`; the field list is the dictionary's field entries.
  explicit DesignerModel(RuntimeReport& report);

  const Design& design() const { return report_.design; }
  const std::vector<DictionaryEntry>& fields() const { return fields_; }
  const Selection& selection() const { return selection_; }
  bool dirty() const { return dirty_; }
  // Whether the design was saved in this session.
  bool saved() const { return saved_; }
  // The message of the last refused operation ("" after one that succeeded).
  const std::string& error() const { return error_; }
  // Called after every change of the design or the selection.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // --- bands ---
  // Adds a band of that type (a page header, page footer, detail or summary is there at most once);
  // answers its index, -1 when refused.
  int AddBand(BandType type, int height = 250);
  // Adds a group over an expression with its header and footer bands; answers the group's index.
  int AddGroup(const std::string& name, const std::string& expression, int height = 250);
  bool SetBandHeight(int band, int height);
  bool DeleteBand(int band);

  // --- objects ---
  // A field of the field list dropped on a band at (x, y): a field object with the field's picture.
  int DropField(const std::string& field, int band, int x, int y);
  int AddText(int band, int x, int y, const std::string& text);
  // A text put where no object of the band lies: the first free place from the band's top left,
  // row by row within the printable width; below the band's objects (the band grown to hold it)
  // when there is none. Answers its index, -1 when refused.
  int AddTextWhereFree(int band, const std::string& text);
  int AddExpression(int band, int x, int y, const std::string& expression, const std::string& picture);
  int AddObject(int band, DesignObject object);
  void Select(int band, int object = -1);
  // Changes of the selected object.
  bool MoveTo(int x, int y);
  bool Resize(int width, int height);
  bool SetPicture(const std::string& picture);
  bool SetText(const std::string& text);
  bool SetFont(const DesignFont& font);
  bool SetColours(core::Colour colour, core::Colour background);
  bool SetAlign(Align align);
  bool SetTotal(TotalKind total);
  bool DeleteSelected();

  // --- report ---
  bool SetFilter(const std::string& filter);
  bool SetOrder(const std::string& order);
  bool SetName(const std::string& name);
  bool SetPaper(const std::string& paperName, bool landscape);
  bool SetCopies(int copies);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

  // Saves to the report's file (SaveReport) or another (SaveAs). Clears dirty on success and tells
  // the listener (a window title shows whether there are unsaved changes).
  bool Save();
  bool SaveAs(const std::filesystem::path& file);
  // Runs the design as it stands and hands its pages to the preview function (the report's
  // output when none was given). Answers the pages made.
  core::PageList Preview();
  void SetPreviewer(std::function<void(const core::PageList&)> previewer) {
    previewer_ = std::move(previewer);
  }

 private:
  void Record();
  bool Refuse(std::string why);
  void Changed();
  DesignObject* Selected();

  RuntimeReport& report_;
  std::vector<DictionaryEntry> fields_;
  Selection selection_;
  std::vector<Design> undo_, redo_;
  bool dirty_ = false;
  bool saved_ = false;
  std::string error_;
  std::function<void()> listener_;
  std::function<void(const core::PageList&)> previewer_;
};

// Width in thousandths of an inch that a picture's text takes at the design's font (an estimate
// for placing a dropped field).
int PictureWidth(const std::string& picture);

}  // namespace plr::report::runtime
