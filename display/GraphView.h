#pragma once
// TGraphView: the history graph of the main window — the paint box pbGrafik
// that shows the off-screen image bmGrafik, and under it the slider
// pbSliderG. A redraw (the main window's notification RedrawGraph) draws
// the on-screen record into bmGrafik under muBmG; painting only copies it.
// The context menu pamGrafik and the slider's menu change the scroll
// position, the scale (into the three records) and the appearance; the
// main window stores the appearance in the settings when optionsChanged is
// signalled.

#include <QImage>
#include <QWidget>
#include <array>

#include "display/LeqGrafik.h"

class QMenu;

namespace sonvera {

class TDaten;
class GraphPlot;
class GraphSlider;

struct GraphOptions {
    bool showLeq = true, showLeqK = true, showPeak = true, showLeqP = false;
    bool drawMark = false;
    int lineWidth = 2;
    // By GraphColorId: peak, LeqK, Leq, Leq percentage, labels.
    std::array<Argb, 5> colours{Rgb(255, 255, 255), Rgb(0, 0, 255), Rgb(0, 255, 0), Rgb(0, 128, 0),
                                Rgb(128, 128, 128)};
};

class TGraphView : public QWidget {
    Q_OBJECT
  public:
    explicit TGraphView(QWidget* parent = nullptr);
    ~TGraphView() override;

    // The records a scale choice is written into; `anzeige` is the one drawn.
    void setRecords(TDaten* settingsRecord, TDaten* measurementRecord, TDaten* anzeige);
    void setMeasuring(bool on);
    bool measuring() const { return measuring_; }
    void setDisplayLayout(int layout);
    void setLanguage(int langId);
    void setDisplayScale(double scale);
    void setOptions(const GraphOptions& o);
    const GraphOptions& options() const { return options_; }

    // Draws the on-screen record into the off-screen image and repaints.
    void redraw();
    int redrawCount() const { return redraws_; }
    // A copy of the off-screen image (what the plot shows right of its margin).
    QImage image() const;
    // Left margin of the plot box in which the image is not drawn, px.
    int margin() const;

    TLeqGrafik& grafik() { return hDraw; }
    // The time cursor: 0 when none is set.
    TDateTime cursorTime() const { return cursor_; }
    void setCursorTime(TDateTime t);
    // Moves a set cursor by whole storage intervals; false when none is set.
    bool moveCursor(int intervals);

    QWidget* plot() const;
    QWidget* slider() const;
    // The context menu with its items' states for the current state (built
    // anew each time; the caller owns it).
    QMenu* buildGraphMenu(QWidget* parent);
    QMenu* buildSliderMenu(QWidget* parent);

  signals:
    // The graph must be drawn again (a scroll, scale or appearance change, a
    // resize): the main window posts RedrawGraph.
    void redrawRequested();
    // Curves, mark, colours or line width changed: store them.
    void optionsChanged();

  private:
    friend class GraphPlot;
    friend class GraphSlider;
    void resizeImage();
    void positionChanged(bool changed);
    void chooseScale(int top, int span);
    void chooseColour(int id);
    void applyOptions();
    bool blockOffered() const;

    TLeqGrafik hDraw;
    mutable Mutex muBmG;
    QImage bmGrafik GUARDED_BY(muBmG);
    GraphPlot* plot_ = nullptr;
    GraphSlider* slider_ = nullptr;
    TDaten* settingsRecord_ = nullptr;
    TDaten* measurementRecord_ = nullptr;
    TDaten* anzeige_ = nullptr;
    GraphOptions options_;
    bool measuring_ = false;
    int layout_ = kLayoutDark;
    int langId_ = 2;
    double scale_ = 1.0;
    int redraws_ = 0;
    TDateTime cursor_ = 0;
};

}  // namespace sonvera
