#pragma once
// A drawn button as a widget: paints itself with DrawPadButton and keeps the
// hover/held state in the button's tag. Space and Enter click it while it has
// the keyboard focus.

#include <QWidget>

namespace sonvera {

class PadButton : public QWidget {
    Q_OBJECT
  public:
    explicit PadButton(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    int tag() const { return tag_; }
    void setScale(double s) { scale_ = s; }
    // Width for the label as drawn buttons measure it (at least 110).
    int preferredWidth() const;

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

  private:
    QString label_;
    int tag_ = 0;
    double scale_ = 1.0;
};

}  // namespace sonvera
