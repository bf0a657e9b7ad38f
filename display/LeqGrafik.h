#pragma once
// TLeqGrafik: draws the level history of a measurement record — rating Leq,
// short-period Leq, peak and the rating Leq as a share of the limit's
// energy — over a dB scale with the limit zones and a time grid, into an
// image. It reads the record only through TDaten's locked accessors, never
// the engine. The main window draws the on-screen record with one instance,
// the report window a stored measurement with another.
//
// Threads: drawing runs on the user-interface thread. The scroll position is
// atomic because the slider and the menus change it while a drawing may read
// it; the mapping of the last drawing (for GetTime, GetXPos and the slider)
// is guarded by csPos.

#include <QFont>
#include <QImage>
#include <QRect>
#include <atomic>
#include <vector>

#include "display/Colors.h"
#include "display/LeqGrafikModel.h"
#include "engine/Records.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

class TDaten;

// Colour ids of the colour menu and of GetColorById / SetColorById.
enum class GraphColorId : int { Peak = 0, LeqK = 1, Leq = 2, LeqP = 3, Label = 4 };

class TLeqGrafik {
  public:
    explicit TLeqGrafik(double dpiSf = 1.0);

    // Draws `DataL` into `TargetRect` of `buffer`; false when there was
    // nothing to draw into or from. `highSpeed` does not change the drawing.
    // A stored span the graph cannot show is replaced in the record (80 dB).
    bool DrawDirect(QImage* buffer, TDaten* DataL, bool drawAll, bool showLeq, bool showLeqP,
                    bool showLeqK, bool showPeak, bool highSpeed, int layout, bool drawMark,
                    const QRect& TargetRect, int langId);
    // The same for the whole image.
    bool drawGraph(QImage& buffer, TDaten& DataL, bool drawAll, bool showLeq, bool showLeqP,
                   bool showLeqK, bool showPeak, int layout, bool drawMark, int langId);

    // --- appearance (colours 0xAARRGGBB; drawn with full alpha)
    void SetLabelColor(Argb c) { cLabel = c; }
    void setLEQcolor(Argb c) { cLEQ = c; }
    void setLEQKurzColor(Argb c) { cLEQK = c; }
    void setPeakColor(Argb c) { cPeak = c; }
    void setLeqPColor(Argb c) { cLEQP = c; }
    Argb GetColorById(int id) const;
    void SetColorById(int id, Argb c);
    // 1 thin, 2 normal, 4 thick; anything else counts as normal.
    void setWidth(int w);
    int GetWidth() const { return TraceWidth; }
    void InitFontSettings(double dpiSf);
    // Paper: white instead of the layout's background and field, for the
    // printed report. Dashed: the short-period Leq dashed and the peak dotted,
    // so that curves printed in one colour stay apart.
    void SetPaper(bool on) { paper_ = on; }
    void SetDashedCurves(bool on) { dashed_ = on; }

    // --- scroll position and block view
    void AntStart();
    void AntEnd();
    // False when the position already was `newPos` (the block view is
    // switched off either way).
    bool SetAntPos(int newPos);
    void AntPlus(int points);
    void AntMinus(int points);
    int GetAntPos() const { return antPos.load(); }
    void SetBlock(bool on) { useLeqBlock.store(on); }
    bool GetBlock() const { return useLeqBlock.load(); }

    // --- what the last drawing showed
    TDateTime GetTime(int xpos) const;
    int GetXPos(TDateTime zeit) const;
    TGraphStatus GetGraphStatus() const;
    GraphMapping GetMapping() const;
    double GetLastXPos() const;
    int GetTraceLeftStart() const;
    int GetLastStartId() const;
    double GetShowFactor() const;
    bool GetBlockIntern() const;
    // The plot rectangle of the last drawing inside its target.
    QRect GetPlotRect() const;

  private:
    struct Plot;
    Argb background(int layout) const;
    Argb field(int layout) const;
    void drawZones(QPainter& p, const Plot& pl, bool drawMark) const;
    void drawLimitLine(QPainter& p, const Plot& pl, bool drawMark) const;
    void drawDbGrid(QPainter& p, const Plot& pl) const;
    void drawTimeGrid(QPainter& p, const Plot& pl, TDateTime measurementStart) const;
    void drawCurves(QPainter& p, const Plot& pl, bool showLeq, bool showLeqP, bool showLeqK,
                    bool showPeak);
    void drawLegends(QPainter& p, const Plot& pl, const TDaten& d, bool showLeq, bool showLeqP,
                     bool showLeqK, bool showPeak, int langId) const;

    // Colours of the curves and labels.
    Argb cLabel = Rgb(128, 128, 128);
    Argb cLEQ = Rgb(0, 255, 0);
    Argb cLEQK = Rgb(0, 0, 255);
    Argb cPeak = Rgb(255, 255, 255);
    Argb cLEQP = Rgb(0, 128, 0);
    int TraceWidth = 2;
    bool paper_ = false;
    bool dashed_ = false;
    QFont font_;
    int foSi = 7;
    int deltaL = 40, deltaT = 14;  // plot margins left and top, px
    int eli = 0;                   // drawings so far

    std::atomic<int> antPos{kAntAutoScroll};
    std::atomic<bool> useLeqBlock{false};

    // Values of the current drawing (reused to keep allocations out of the
    // redraw).
    std::vector<TSaveIT6> shown_;
    std::vector<double> column_;

    // The mapping of the last drawing.
    mutable Mutex csPos;
    GraphMapping mapping_ GUARDED_BY(csPos);
    TGraphStatus myGraphStatus GUARDED_BY(csPos);
    bool blockIntern GUARDED_BY(csPos) = false;
    int blockSizeIntern GUARDED_BY(csPos) = -1;
    double lastXPos GUARDED_BY(csPos) = 0;
    int lastStartId GUARDED_BY(csPos) = 0;
    QRect plotRect_ GUARDED_BY(csPos);
};

}  // namespace sonvera
