#pragma once
// TTMessage: the program's modal message window. Every question and error
// report goes through ShowMessageWindow; the result says which button closed
// it (msgresult::kLeft, kRight) or kClosed for the close icon and Escape.

#include <QDialog>

#include "display/MessageModel.h"

namespace sonvera {

class PadButton;

class TTMessage : public QDialog {
    Q_OBJECT
  public:
    explicit TTMessage(QWidget* owner = nullptr);

    // Stores the texts and lays the window out (mode is unused).
    void MyMessage(const QString& header, const QString& Inhalt, const QString& lText,
                   const QString& rText, int mode = 0);

    PadButton* leftButton() const { return left_; }
    PadButton* rightButton() const { return right_; }
    const MessageLayout& layoutInfo() const { return layout_; }
    QRect closeIconRect() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void relayout();

    double mySf = 1.0;
    QString labelL, labelR, myText, myHeader;
    MessageLayout layout_;
    PadButton* left_;
    PadButton* right_;
    bool hoverClose_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

int ShowMessageWindow(const QString& message, const QString& title, const QString& leftText,
                      const QString& rightText, QWidget* owner = nullptr);
// Title and labels as text ids in the current language (an id <= 0 is empty).
int ShowMessageWindow(const QString& message, int titleId, int leftId, int rightId,
                      QWidget* owner = nullptr);
int ShowMessageWindow(int messageId, int titleId, int leftId, int rightId,
                      QWidget* owner = nullptr);

// The program is ending (a termination signal, the end of the session): every
// open message window is closed with kClosed, and while `closing` holds no
// new one is shown and each answers kClosed at once, the safe answer of every
// question. So no question holds the close up and no caller runs on inside a
// window's event loop after the objects it uses are gone.
void SetMessageWindowsClosing(bool closing);
// The message windows whose ShowMessageWindow has not returned yet.
int OpenMessageWindows();

}  // namespace sonvera
