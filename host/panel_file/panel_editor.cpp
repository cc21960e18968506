/*
 * Holds a panel file's document beside the text last read or saved, with undo and redo stacks of
 * whole documents. commit pushes the replaced document; undo_target and redo_target only look, and
 * undone or redone move the step once the caller has switched, swapping the current document onto
 * the other stack. save refuses when the file on disk no longer matches the text last read or
 * saved.
 */
#include "host/panel_file/panel_editor.h"

#include <utility>

#include "host/files/read_file.h"
#include "host/files/write_file.h"

PanelEditor::PanelEditor(std::string path, std::string text)
    : path_(std::move(path)),
      document_(read_panel_document(text)),
      on_disk_(std::move(text)) {}

std::string PanelEditor::read_on_disk(std::string& text) const {
  std::string error;
  if (!read_input_file(path_, kPanelFile, text, error)) return error;
  return "";
}

void PanelEditor::reread(std::string text) {
  document_ = read_panel_document(text);
  on_disk_ = std::move(text);
  undo_.clear();
  redo_.clear();
}

// A new edit empties redo, since its steps were made from a document that is no longer current.
void PanelEditor::commit(PanelDocument next, std::string what) {
  undo_.push_back({.document = std::exchange(document_, std::move(next)),
                   .what = std::move(what)});
  redo_.clear();
}

const PanelDocument* PanelEditor::undo_target(std::string& what) const {
  if (undo_.empty()) return nullptr;
  what = undo_.back().what;
  return &undo_.back().document;
}

const PanelDocument* PanelEditor::redo_target(std::string& what) const {
  if (redo_.empty()) return nullptr;
  what = redo_.back().what;
  return &redo_.back().document;
}

// Expects undo_ not to be empty, as after undo_target has given a document.
void PanelEditor::undone() {
  Step step = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(
      {.document = std::exchange(document_, std::move(step.document)),
       .what = std::move(step.what)});
}

void PanelEditor::redone() {
  Step step = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(
      {.document = std::exchange(document_, std::move(step.document)),
       .what = std::move(step.what)});
}

std::string PanelEditor::save() {
  std::string now, error;
  if (!read_input_file(path_, kPanelFile, now, error))
    return error + "; not saved";
  if (now != on_disk_)
    return path_ +
           ": changed on disk since it was read; not saved (the edits "
           "are kept)";
  // Only the first save writes .bak, from on_disk_ as it stands then, so later saves leave it
  // alone.
  if (!backed_up_) {
    if (!replace_file(path_ + ".bak", on_disk_, error)) return error;
    backed_up_ = true;
  }
  std::string text = this->text();
  if (!replace_file(path_, text, error)) return error;
  // This makes unsaved() false, and the next save compares against what was just written.
  on_disk_ = std::move(text);
  return "";
}

std::string PanelEditor::save_copy(const std::string& path) const {
  std::string error;
  if (!replace_file(path, text(), error)) return error;
  return "";
}
