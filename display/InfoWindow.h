#pragma once
// TinfoWindow: the single non-modal information note. It closes by itself
// after its time-out, by its close icon or by one of its two text buttons,
// and reports how through the notification sink (NotifyCode::InfoClosed with a result).
// OpenInfoWindow replaces any open note.

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "display/InfoWindowModel.h"
#include "engine/NotifySink.h"

class QScrollBar;

namespace sonvera {

struct InfoWindowRequest {
    int x = -1, y = -1;  // anchor; negative centres in that direction
    QString text;
    QString title;
    int timeOutMs = 0;  // <= 0: stays until closed
    QString leftText;
    int leftCode = -1;
    QString rightText;
    int rightCode = -1;
    int timeOutCode = -1;
    int maxWidth = -1;
    InfoPlacement placement = InfoPlacement::TopLeft;
};

class TinfoWindow : public QWidget {
    Q_OBJECT
  public:
    // sink and gate may be null (nothing is reported then).
    TinfoWindow(QWidget* owner, NotifySink* sink, const NotifyGate* gate);

    void Set_color(Argb font, Argb hintergrund, Argb rahmen);
    void Set_text(const QString& header, const QString& info, const QString& btt1,
                  const QString& btt2, int maximaleBreite);
    void Set_mess(int timeOutMs, int mLeft, int mRight, int mRest);

    const InfoLayout& layoutInfo() const { return layout_; }
    bool scrolls() const { return layout_.scroll; }
    int topPos() const { return topPos_; }
    int lineStep() const { return lineStep_; }
    int textHeight() const { return totalH; }
    // Text rows shown at once.
    int shownRows() const { return shown_; }
    QScrollBar* scrollBar() const { return scroll_; }
    QRect leftButtonRect() const;
    QRect rightButtonRect() const;
    QRect closeIconRect() const;
    // Closes as the user would; reports the result.
    void closeWith(InfoClose how);
    // Closes without reporting anything (replaced by another note).
    void dismiss();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    void relayout();
    void renderText();
    Box workArea() const;

    QPointer<QWidget> owner_;
    NotifySink* sink_;
    const NotifyGate* gate_;
    double mySf = 1.0;
    QString head, infoIntern, bt1, bt2;
    int myMaxWidth = -1;
    Argb fontColor = Rgb(230, 230, 230), hgColor = Rgb(31, 31, 31),
         RahmenColor = Rgb(255, 255, 255);
    InfoCodes codes_;
    InfoLayout layout_;
    QImage bmText;
    int totalH = 0;
    int topPos_ = 0;
    int topPad_ = 0;
    int shown_ = 0;
    int layoutPad() const { return RoundPx(7 * mySf); }
    int lineStep_ = 16;
    QScrollBar* scroll_;
    QTimer tEnd;
    int hover_ = 0;  // 1 close icon, 2 left button, 3 right button
    bool dragging_ = false;
    bool closed_ = false;
    QPoint dragOffset_;
};

// Opens the note (closing an open one first, without acting on its codes).
TinfoWindow* OpenInfoWindow(const InfoWindowRequest& request, QWidget* mainWindow, NotifySink* sink,
                            const NotifyGate* gate);
// The open note, or null.
TinfoWindow* CurrentInfoWindow();
void CloseInfoWindow();

}  // namespace sonvera
