#pragma once
// Tabs drawn in the layout's colours: every tab is filled with the window
// background and its title centred in the text colour, the shown page's tab
// marked by an accent line and a bold title. The style's own tabs draw
// inactive titles on a light face, which the dark layout's light text made
// hard to read.

#include <QTabBar>
#include <QTabWidget>

namespace sonvera {

class LayoutTabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit LayoutTabBar(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
    QSize tabSizeHint(int index) const override;
};

// A tab widget with LayoutTabBar; each page added gets the layout's
// background.
class LayoutTabWidget : public QTabWidget {
    Q_OBJECT
  public:
    explicit LayoutTabWidget(QWidget* parent = nullptr);
    LayoutTabBar* layoutTabBar() const { return bar_; }

  private:
    LayoutTabBar* bar_;
};

}  // namespace sonvera
