// Adapters of the window layer over the data layer: a browse's rows from a data::View and a form's
// primary record through a data::FileManager.
#pragma once

#include <string>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "platform/ui/row_source.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {

// Rows of a view, a page at a time (the view's keyset pages: memory does not grow with the file).
class ViewRowSource : public RowSource {
 public:
  explicit ViewRowSource(data::View& view) : view_(view) {}

  void SetOrder(std::string_view keyOrTerms) override;
  std::vector<std::string> OrderFields() const override;
  void SetRanges(const std::vector<RangeLimit>& ranges) override;
  void SetFilter(std::string_view expression, const std::vector<core::Value>& params) override;
  bool FirstPage(std::size_t count, std::vector<SourceRow>& rows) override;
  bool LastPage(std::size_t count, std::vector<SourceRow>& rows) override;
  bool PageAfter(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) override;
  bool PageBefore(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) override;
  bool Locate(const std::vector<core::Value>& values, std::size_t count,
              std::vector<SourceRow>& rows) override;
  std::int64_t Count() override;
  std::function<std::int64_t()> CountTask() override;
  void Recycle(std::vector<SourceRow>&& rows) override;
  void Load(const SourceRow& row) override;
  bool Reget(const SourceRow& row) override;
  std::vector<core::Value> BufferOrderValues() override;
  bool IsBufferRecord(const SourceRow& row) override;
  void ClearBuffer() override;
  void SetBufferField(std::string_view field, const core::Value& value) override;

  data::View& view() { return view_; }
  // The fields of order terms or a key of the primary file ("+UPPER(INM:ITEMID),-INM:ONORDER" ->
  // INM:ITEMID, INM:ONORDER).
  static std::vector<std::string> TermFields(const data::FileSchema& primary, std::string_view keyOrTerms);

 private:
  bool Convert(data::Status status, std::vector<SourceRow>& rows);
  const data::FileManager* FileOf(const std::string& field) const;

  data::View& view_;
  std::string order_;
  bool orderSet_ = false;
  std::vector<RangeLimit> ranges_;
  bool rangesSet_ = false;
  std::string filter_;
  std::vector<core::Value> params_;
  bool filterSet_ = false;
  // The view's last page and the rows the list gave back: a page is read into the storage of the
  // one before (its vectors and texts), not into new allocations a row.
  std::vector<data::ViewRow> page_;
  std::vector<SourceRow> spare_;
};

// A form file's result for the status of its write: kChanged and kNotFound (kGone) are another
// user's doing and carry no message; for a duplicate key, a busy database and every failure `error`
// receives the thread's error message.
FormFile::Result FormFileResult(data::Status status, std::string* error);

// A form's primary record through a file manager: priming with a reserved auto-number, insert,
// change refused when another user changed the row since it was read, delete.
class FileManagerRecord : public FormFile {
 public:
  explicit FileManagerRecord(data::FileManager& file) : file_(file) {}
  std::string Label() const override { return file_.Label(); }
  bool Prime(bool suppressClear, std::string* error) override;
  void CancelPrime() override { file_.CancelPrime(); }
  void TakeSnapshot() override { snapshot_ = file_.Snapshot(); }
  Result Insert(std::string* error) override;
  Result Update(std::string* error) override;
  Result Delete(std::string* error) override;
  bool Reload() override;

 private:
  data::FileManager& file_;
  data::RecordImage snapshot_;
};

}  // namespace plr::ui
