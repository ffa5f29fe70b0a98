// TestAdiQueueHandler: a trial window that edits the cells of an in-memory list of the items (id,
// description, UPC) with one entry control placed over the cell being edited. Rows can be inserted,
// deleted and their edits undone with Esc; nothing is written to any file.
#pragma once

namespace plr::in {

void TestAdiQueueHandler();

}  // namespace plr::in
