#pragma once
// TLevelDisplay: the central area of the main window — the four level fields,
// the sound-device bar, a slot for the history graph, the segment meter, the
// peak panel, the limits panel and the status line. It paints what
// LevelDisplayModel decides from a snapshot of values handed to it on the
// user-interface thread; painting never touches the engine.
//
// Each area is its own child widget, and a field repaints only when its value
// text, label or colour state changed.

#include <QPointer>
#include <QWidget>
#include <array>

#include "display/InfoWindow.h"
#include "display/LevelDisplayModel.h"

namespace sonvera {

class LevelFieldsArea;
class PeakArea;
class MeterArea;
class TextBarArea;
class LimitsArea;
class ListArea;
class ClockArea;

class TLevelDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit TLevelDisplay(QWidget* parent = nullptr);
    ~TLevelDisplay() override;

    // Set-up: limits, filters, decimals, blink mode, language. Forces a repaint.
    void setConfig(const LevelDisplayConfig& config);
    const LevelDisplayConfig& config() const { return config_; }
    // Display modes of fields 1..4 (settings "Oben", "Mitte", "UntenL", "UntenR").
    void setFieldModes(const std::array<int, 4>& modes);
    const std::array<int, 4>& fieldModes() const { return modes_; }
    // "Sunny" (0) or "Dark" (1); clears every remembered field so all repaint.
    void setDisplayLayout(int layout);
    int displayLayout() const { return layout_; }
    // Dots per inch / 96.
    void setDisplayScale(double scale);

    // Forgets what the fields last showed so every area repaints (resize,
    // layout switch, NotifyCode::RepaintAll).
    void clearRemembered() { relayout(); }

    // New engine values (refresh of the level fields and the peak panel).
    void updateValues(const LevelSnapshot& values);
    // New input meter levels (linear) and clip count; every fourth call also
    // repaints the peak panel.
    void updateMeter(double peak1, double peak2, double rms1, double rms2, bool audioRunning);

    void setSoundLabel(const QString& text);
    void setStatusTexts(const QString& left, const QString& centre, const QString& right);
    // Event name and location above the limits.
    void setEventInfo(const QString& eventName, const QString& location);
    // The event list of the running measurement (oldest first; shown newest
    // at the top) and the completed rating blocks.
    void setEvents(std::vector<EventLine> events);
    void setBlocks(std::vector<TBlockDaten7> blocks);
    // Scroll by whole lines (the arrows of the two lists).
    void scrollEvents(int delta);
    void scrollBlocks(int delta);
    // The clock line: its time (per ClockInput) and the server address text
    // (AddressText).
    void setClock(const ClockInput& clock, const QString& addressText);
    // The history graph widget is placed into its area (ownership passes here).
    void setGraphWidget(QWidget* graph);

    // What the web display reads; safe from any thread.
    const DisplayPublisher& publisher() const { return publisher_; }
    const LevelSnapshot& values() const { return values_; }
    const DisplayLayout& areas() const { return areas_; }

    // The information note of a level field (0..3) at a screen position.
    InfoWindowRequest fieldInfoRequest(int field, QPoint globalPos) const;
    // The note of peak field 6 (index 5, the block's highest peak with its
    // rating text) or 7 (index 6, the measurement's highest peak with date and
    // time); an empty text when the field shows nothing.
    InfoWindowRequest peakInfoRequest(int field, QPoint globalPos,
                                      const QString& blockRating = {}) const;

    // Model state the painting areas read.
    struct FieldView {
        TMainInfo info;
        QString label;
        bool progress = false;
    };
    FieldView fieldView(int field) const;
    PeakPanelContent peakContent() const { return peakContent_; }
    int clipCount() const { return clips_; }

  signals:
    // A left click on a level field (0..3); the main window opens its note.
    void fieldClicked(int field, QPoint globalPos);
    // Right click on the fields during the loudest-location search.
    void resetHeldRms(int field);
    // A peak above -0.5 dBFS, once per excursion.
    void clipDetected();
    // Clicks on the lists: delta -1 / +1 on an arrow (already scrolled), 0
    // elsewhere (the main window shows the whole list in a note).
    void eventListClicked(int delta, QPoint globalPos);
    void blockTableClicked(int delta, QPoint globalPos);
    // The clock (right button or left) and the address part of the clock line.
    void clockClicked(bool rightButton, QPoint globalPos);
    // `topLeft`: the clock line's top-left corner on the screen.
    void addressClicked(QPoint topLeft);
    // A click on peak field 5..7 (index 4..6) while measuring.
    void peakFieldClicked(int field, QPoint globalPos);
    // A click on the limits panel: the upper quarter (event name, location)
    // or below it.
    void limitsClicked(bool upperQuarter);
    // The test-signal controls of the loudest-location search.
    void testSignalSwitched(bool on);
    void testSignalStep(int deltaDb);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    // Values that arrived while hidden were not painted: repaint all.
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    friend class LevelFieldsArea;
    void relayout();
    void refreshAll(bool force);
    void showEvents();
    void showBlocks();

    LevelDisplayConfig config_;
    std::array<int, 4> modes_{2, 1, 3, 4};
    LevelSnapshot values_;
    LevelSnapshot shownSearch_;  // search-control state last painted
    int layout_ = kLayoutSunny;
    double scale_ = 1.0;
    BlinkCounter blink_;
    DisplayPublisher publisher_;
    DisplayLayout areas_;
    double peakLatch_ = 0;
    PeakPanelContent peakContent_;
    ClipNotice clip_;
    int clips_ = 0;
    int meterCalls_ = 0;
    QString eventName_, location_;

    LevelFieldsArea* top_ = nullptr;
    LevelFieldsArea* mid_ = nullptr;
    TextBarArea* sound_ = nullptr;
    MeterArea* meter_ = nullptr;
    PeakArea* peak_ = nullptr;
    LimitsArea* limits_ = nullptr;
    TextBarArea* status_ = nullptr;
    ListArea* events_ = nullptr;
    ListArea* blocks_ = nullptr;
    ClockArea* clock_ = nullptr;
    std::vector<EventLine> events_list_;
    std::vector<TBlockDaten7> blocks_list_;
    int eventTop_ = 0;
    int blockFirst_ = 0;
    QPointer<QWidget> graph_;
};

}  // namespace sonvera
