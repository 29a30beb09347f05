#pragma once

#include "ui/skinned_widget.h"

class QKeyEvent;

namespace zembrix::ui {

// Base of the five pages of the main window. A page is constructed with plain references to what
// it works on (KeyDatabase&, MessageSink&, its collaborators), renders its lists from the model in
// RebuildFromModel() (Groups in index order, keys in key order, so a list position is the index),
// and emits databaseChanged() after every change it makes to the database; the main window then
// rebuilds every page and its "Active Group" list.
//
// The page wears skin 241 (608 x 425, magenta outside the shape), white label text on the panel
// colour, and swallows Return and Escape (override OnReturnPressed to give Return a job).
class Page : public SkinnedWidget {
    Q_OBJECT
  public:
    explicit Page(QWidget* parent = nullptr);

    virtual void RebuildFromModel() {}

  signals:
    void databaseChanged();

  protected:
    // Called for Return / Enter anywhere on the page; the key goes no further either way.
    // Keys that the focused control leaves unhandled travel up to the page.
    virtual void OnReturnPressed() {}
    void keyPressEvent(QKeyEvent* event) override;
};

// The page size in the main window (the skin shows the upper 425 rows of it).
constexpr int kPageWidth = 608;
constexpr int kPageHeight = 500;

}  // namespace zembrix::ui
