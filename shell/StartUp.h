#pragma once
// TStartUp: the splash shown while the main window builds the program.
// Borderless, centred, 80 % of the work area wide, in the logo's proportions.

#include <QWidget>

namespace sonvera {

class TStartUp : public QWidget {
  public:
    TStartUp();
    // Client size for a work area of that width.
    static QSize sizeFor(int workAreaWidth);

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace sonvera
