#pragma once
// The steps of a wizard down its side: the current one framed and bold (the
// frame in the alarm colour while the step has failed), the others in the
// secondary text colour. The wizard's model answers through the functions.

#include <QWidget>
#include <functional>

class QColor;

namespace sonvera {

struct StepListSource {
    int count = 0;                                       // entries, shown or not
    std::function<QString(int)> label;                   // caption of entry i
    std::function<bool(int)> shown;                      // entry i is listed now
    std::function<int()> current;                        // the entry framed (-1: none)
    std::function<bool()> alarm = [] { return false; };  // the current step failed
};

class StepList : public QWidget {
  public:
    // As wide as the longest label drawn bold (at most `maxWidth`), so the
    // window keeps its width from step to step.
    StepList(StepListSource source, int maxWidth, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    StepListSource s_;
};

// Secondary text (steps not current, dates): the text colour at 60 %, which
// stays readable on both layouts where the disabled role of the dark layout
// is too faint for a screen read from a step away.
QColor SecondaryTextColor(int layout);

}  // namespace sonvera
