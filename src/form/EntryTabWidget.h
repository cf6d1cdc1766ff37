#pragma once

#include <QTabWidget>

class EntryTabBar;

// The editor's tab control: Qt's tab widget, which shows the selected page, with the numbered tab
// row of EntryTabBar and the editor's frame around the pages.
class EntryTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit EntryTabWidget(QWidget* parent = nullptr);

    EntryTabBar* Bar() const { return bar_; }

    // The size the tab widget gives a page at its present size; a page lays itself out for it.
    QSize PageSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EntryTabBar* bar_ = nullptr;
};
