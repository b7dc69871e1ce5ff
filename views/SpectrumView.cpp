/*
 * Draws the analyser's curve over a grid that runs logarithmically from 20 Hz to 20 kHz, tinted by
 * the three bands and the unprocessed gaps that the five crossover edges mark out. It also lets
 * the mouse drag, split or type those edges. setPoints maps new points to the screen and repaints
 * only what moved, and refresh repaints when edges or solo switches change. paint copies a cached
 * backdrop, draws the curve clipped per region, then the edge handles. A move reads the current
 * edges from the parameters, sets the dragged edge or pair, pushes neighbours apart and writes the
 * result back inside begin/end gestures.
 */
#include "SpectrumView.h"

#include "Crossover.h"
#include "Engine.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"
#include "Texts.h"
#include "Theme.h"
#include "Tooltips.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The order here is edges[0..4] from bandEdges, and edgeParams follows the same indices.
const juce::String* const kEdgeIds[5] { &pid::xlow, &pid::midFrom, &pid::midTo, &pid::xhigh, &pid::hiTo };

constexpr double kLowestHz = 20.0, kHighestHz = 20000.0;
// A pair counts as joined when its upper edge lies within 0.05 % above its lower edge.
constexpr double kJoinRatio = 1.0005;
// Example: dragging an edge to 1020 Hz while its partner sits at 1000 Hz gives ln 1.02 ≈ 0.0198,
// which is under this, so it snaps to 1000 Hz.
constexpr double kSnap = 0.02955880224154443; // ln 1.03: edges within 3 % join
constexpr float kHitPixels = 8.0f;
// The plot shows +6 dB at the top and 6 − 90 = −84 dB at the bottom.
constexpr double kTopDb = 6.0, kRangeDb = 90.0;
constexpr int kCorner = 3;
// How far the curve's stroke reaches past its points: its mitred corners
// reach up to three widths, and the edges' smoothing a pixel more.
constexpr float kStrokeReach = 6.0f;
// The width of the strips a moving curve repaints: narrow enough to follow
// the curve's rise and fall, wide enough to keep the areas few.
constexpr int kStripWidth = 8;
// What one more area costs the renderer, as pixels painted.
constexpr int kAreaCost = 1000;

// The partner of each single edge within its pair.
constexpr int kPartner[4] { 1, 0, 3, 2 };

juce::String hzLabel (double hz)
{
    // Example: 440 reads "440", 1500 reads "2k" (1.5 rounded), and 999.6 reads "1000".
    return hz < 1000.0 ? juce::String (juce::roundToInt (hz)) : juce::String (juce::roundToInt (hz / 1000.0)) + "k";
}

int pairOf (int edge) { return edge <= 1 ? SpectrumView::kLowPair : SpectrumView::kHighPair; }
} // namespace

// Called on each paint, hit test and move, so the view always works from the parameters' current
// values, conditioned as the crossover conditions them.
void bandEdges (TolvexAudioProcessor& processor, double (&edges)[5])
{
    auto raw = [&] (const juce::String& id) { return (double) processor.apvts.getRawParameterValue (id)->load(); };
    tx::Settings s;
    s.xlow = raw (pid::xlow);
    s.midFrom = raw (pid::midFrom);
    s.midTo = raw (pid::midTo);
    s.xhigh = raw (pid::xhigh);
    s.hiTo = raw (pid::hiTo);
    // Any rate whose 0.45 fs lies above 20 kHz: the view's top is fixed there.
    constexpr double rateAboveTop = 1.0e6;
    const auto e = tx::Crossover::conditionEdges (s, rateAboveTop);
    std::copy (e.begin(), e.end(), edges);
}

SpectrumView::SpectrumView (TolvexAudioProcessor& p)
    : processor (p)
{
    // The parameter pointers are looked up once here; later code only dereferences them.
    for (size_t i = 0; i < edgeParams.size(); ++i)
        edgeParams[i] = processor.apvts.getParameter (*kEdgeIds[i]);
    for (int b = 0; b < 3; ++b)
        solo[(size_t) b] = processor.apvts.getRawParameterValue (pid::band (b, "solo"));

    setTooltip (ui::tips::spectrum.both());
    // 256 is at least SpectrumBins::kCount (240), so the assign calls in setPoints do not
    // reallocate tick after tick.
    points.reserve (256);
    placed.reserve (256);
    previous.reserve (256);

    edit.setJustification (juce::Justification::centred);
    edit.setFont (ui::mono (12.0f));
    // Return commits the typed value; Escape and losing focus only close the editor.
    edit.onReturnKey = [this] { commitEdit(); };
    edit.onEscapeKey = [this] { closeEdit(); };
    edit.onFocusLost = [this] { closeEdit(); };
    addChildComponent (edit);
}

void SpectrumView::setPoints (const std::vector<juce::Point<float>>& newPoints)
{
    points.assign (newPoints.begin(), newPoints.end());
    // previous keeps the last screen positions so the repaint can cover both the old and the new
    // curve.
    previous.assign (placed.begin(), placed.end());
    if (! placeCurve())
        return;
    // std::equal with ranges of different lengths is false, so a change in the point count takes
    // the union repaint. Same columns (same rate and bins) allows strip by strip.
    const bool sameColumns = std::equal (previous.begin(), previous.end(), placed.begin(), placed.end(),
                                         [] (auto a, auto b) { return a.x == b.x; });
    if (sameColumns)
        repaintMovedStrips (previous);
    else
        repaint (curveArea (previous).getUnion (curveArea (placed)));
}

// The curve kept its columns: each strip where it moved repaints the rows
// its old and new line cover there. Neighbouring strips are repainted as one
// area where that adds little: every area costs the renderer a pass of its
// own over the clip.
void SpectrumView::repaintMovedStrips (const std::vector<juce::Point<float>>& before)
{
    const auto p = plot().getSmallestIntegerContainer();
    // Strips cover only the curve's extent plus the stroke's reach, cut to the plot.
    const int from = juce::jmax (p.getX(), (int) std::floor (placed.front().x - kStrokeReach));
    const int to = juce::jmin (p.getRight(), (int) std::ceil (placed.back().x + kStrokeReach));
    // first carries from strip to strip because movedRows only ever moves it right.
    size_t first = 0;
    juce::Rectangle<int> pending;
    int pendingPixels = 0;
    for (int left = from; left < to; left += kStripWidth)
    {
        const auto strip = movedRows (before, first, left, juce::jmin (left + kStripWidth, to)).getIntersection (p);
        if (strip.isEmpty())
            continue;
        const auto joined = pending.isEmpty() ? strip : pending.getUnion (strip);
        const int pixels = strip.getWidth() * strip.getHeight();
        // Neighbours merge when the union wastes no more than kAreaCost pixels. Example: strips of
        // 320 and 240 pixels whose union is 800 merge, since 800 ≤ 320 + 240 + 1000.
        if (joined.getWidth() * joined.getHeight() <= pendingPixels + pixels + kAreaCost)
        {
            pending = joined;
            pendingPixels += pixels;
            continue;
        }
        // Joining would waste too much, so the pending area is flushed and this strip starts a new
        // one.
        repaint (pending);
        pending = strip;
        pendingPixels = pixels;
    }
    if (! pending.isEmpty())
        repaint (pending);
}

// The rows between left and right that the curve's move can change: from the
// higher to the lower of the old and new line within the stroke's reach of
// the strip, and the stroke's reach above and below. Above both lines lies
// the backdrop, below both the same fill. Empty where the curve stands still.
// first is the last point left of the strip's reach; strips come in order.
juce::Rectangle<int> SpectrumView::movedRows (const std::vector<juce::Point<float>>& before, size_t& first,
                                              int left, int right) const
{
    // Only reached with placed non-empty and the same size as before, so last is a valid index
    // into both curves.
    const auto last = placed.size() - 1;
    // Skips points whose next neighbour is still left of the strip's reach; those segments cannot
    // touch this strip.
    while (first < last && placed[first + 1].x <= (float) left - kStrokeReach)
        ++first;
    float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
    bool moved = false;
    for (size_t i = first; i <= last; ++i)
    {
        top = std::min ({ top, before[i].y, placed[i].y });
        bottom = std::max ({ bottom, before[i].y, placed[i].y });
        moved = moved || before[i].y != placed[i].y;
        // The first point at or past the right reach is still counted, so the segment crossing the
        // reach is included.
        if (placed[i].x >= (float) right + kStrokeReach)
            break;
    }
    if (! moved)
        return {};
    return juce::Rectangle<int>::leftTopRightBottom (left, (int) std::floor (top - kStrokeReach), right,
                                                     (int) std::ceil (bottom + kStrokeReach));
}

void SpectrumView::refresh()
{
    double e[5];
    bandEdges (processor, e);
    std::array<bool, 3> soloed {};
    for (size_t b = 0; b < 3; ++b)
        soloed[b] = solo[b]->load() > 0.5f;
    // Polled: nothing is repainted unless an edge or a solo switch differs from the last call.
    if (std::equal (seenEdges.begin(), seenEdges.end(), std::begin (e)) && soloed == seenSolo)
        return;
    std::copy (std::begin (e), std::end (e), seenEdges.begin());
    seenSolo = soloed;
    repaint();
}

void SpectrumView::resized() { placeCurve(); }

// Puts the points on screen; true when any of them moved there.
bool SpectrumView::placeCurve()
{
    // A change in the point count counts as moved even if every shared point stays put.
    bool moved = placed.size() != points.size();
    placed.resize (points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        const juce::Point<float> at { xOf (points[i].x), yOf (points[i].y) };
        moved = moved || at != placed[i];
        placed[i] = at;
    }
    return moved;
}

// What a curve covers on screen: its line with room for the stroke and the
// area below it down to the plot's bottom, within the plot.
juce::Rectangle<int> SpectrumView::curveArea (const std::vector<juce::Point<float>>& curve) const
{
    if (curve.empty())
        return {};
    const auto p = plot();
    // top starts at the plot's bottom; y grows downward, so the minimum is the curve's highest
    // point.
    auto top = p.getBottom(), left = curve.front().x, right = left;
    for (const auto& at : curve)
    {
        top = std::min (top, at.y);
        left = std::min (left, at.x);
        right = std::max (right, at.x);
    }
    const auto covered = juce::Rectangle<float>::leftTopRightBottom (left - kStrokeReach, top - kStrokeReach,
                                                                     right + kStrokeReach, p.getBottom());
    return covered.getSmallestIntegerContainer().getIntersection (p.getSmallestIntegerContainer());
}

juce::Rectangle<float> SpectrumView::plot() const
{
    // Margins of 32 left, 10 right, 26 top and 18 bottom; jmax keeps a tiny component from giving
    // a negative size.
    return { 32.0f, 26.0f, (float) juce::jmax (0, getWidth() - 42), (float) juce::jmax (0, getHeight() - 44) };
}

float SpectrumView::xOf (double hz) const
{
    const auto p = plot();
    // Three decades span the width: 20 Hz at the left, 20 kHz at the right, and 20·√1000 ≈ 632 Hz
    // in the middle.
    return p.getX() + p.getWidth() * (float) (std::log (hz / kLowestHz) / std::log (1000.0));
}

float SpectrumView::yOf (double db) const
{
    const auto p = plot();
    // Example: −39 dB gives (6 + 39) / 90 = 0.5, halfway down. The −200 dB floor clamps to the
    // bottom.
    return p.getY() + (float) juce::jlimit (0.0, 1.0, (kTopDb - db) / kRangeDb) * p.getHeight();
}

double SpectrumView::hzAt (float x) const
{
    const auto w = plot().getWidth();
    // Inverse of xOf from the plot's left at 32. A zero-width plot returns 20 Hz instead of
    // dividing by zero.
    return w > 0.0f ? kLowestHz * std::pow (1000.0, (x - 32.0f) / w) : kLowestHz;
}

bool SpectrumView::isJoined (int pair, const double (&e)[5]) const
{
    const int lower = pair == kLowPair ? 0 : 2;
    return e[lower + 1] <= e[lower] * kJoinRatio;
}

int SpectrumView::handleAt (bool shift, float x) const
{
    double e[5];
    bandEdges (processor, e);

    // The nearest edge within 8 pixels wins. With <=, a later edge wins a tie, such as the upper
    // edge of a joined pair.
    int candidate = kNone;
    float best = kHitPixels;
    for (int i = 0; i < 5; ++i)
    {
        const float distance = std::abs (xOf (e[i]) - x);
        if (distance <= best)
        {
            best = distance;
            candidate = i;
        }
    }
    // A single edge that is not in a joined pair is returned as it is.
    if (candidate < 0 || candidate > 3 || ! isJoined (pairOf (candidate), e))
        return candidate;

    const int lower = candidate <= 1 ? 0 : 2;
    if (shift)
        return x < xOf (e[lower]) ? lower : lower + 1;
    // Without Shift a joined pair is grabbed as one handle, so both edges move together.
    return pairOf (candidate);
}

void SpectrumView::moveHandle (int handle, double hz)
{
    double e[5];
    bandEdges (processor, e);
    hz = juce::jlimit (kLowestHz, kHighestHz, hz);

    int lo = handle, hi = handle;
    if (handle == kLowPair || handle == kHighPair)
    {
        lo = handle == kLowPair ? 0 : 2;
        hi = lo + 1;
    }
    else if (handle >= 0 && handle <= 3 && std::abs (std::log (hz / e[kPartner[handle]])) < kSnap)
    {
        hz = e[kPartner[handle]];
    }
    // Any handle that is neither a pair nor an edge index from 0 to 4 changes nothing.
    if (lo < 0 || hi > 4)
        return;

    // Each moved edge's range clips the value in turn, so a pair ends on one value inside both
    // ranges.
    for (int n = lo; n <= hi; ++n)
        hz = (double) edgeParams[(size_t) n]->getNormalisableRange().getRange().clipValue ((float) hz);
    for (int n = lo; n <= hi; ++n)
        e[n] = hz;

    // Edges above are pushed up to at least kEdgeRatio times the edge below, in order. Example:
    // moving edge 1 past edge 2 pushes edge 2, and then edges 3 and 4 only if they end up too
    // close.
    for (int n = hi + 1; n <= 4; ++n)
        e[n] = std::max (e[n], e[n - 1] * tx::Engine::kEdgeRatio[(size_t) n]);
    // The same rule downward, dividing by the ratio of the edge above.
    for (int n = lo - 1; n >= 0; --n)
        e[n] = std::min (e[n], e[n + 1] / tx::Engine::kEdgeRatio[(size_t) n + 1]);

    for (size_t i = 0; i < edgeParams.size(); ++i)
    {
        auto* param = edgeParams[i];
        const float normalised = param->convertTo0to1 ((float) e[i]);
        // Only parameters whose normalised value really changes notify the host, so untouched
        // edges send nothing.
        if (std::abs (normalised - param->getValue()) > 1.0e-6f)
            param->setValueNotifyingHost (normalised);
    }
    repaint();
}

void SpectrumView::gesture (bool begins)
{
    // All five parameters share the gesture because a move can push any of them.
    for (auto* param : edgeParams)
        begins ? param->beginChangeGesture() : param->endChangeGesture();
}

void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    const int h = handleAt (e.mods.isShiftDown(), e.position.x);
    if (h != hover)
    {
        hover = h;
        repaint();
    }
    setMouseCursor (h != kNone ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    hover = kNone;
    repaint();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    // The handle picked at press stays the drag target, even if the edges later move away from the
    // mouse.
    drag = handleAt (e.mods.isShiftDown(), e.position.x);
    if (drag != kNone)
        gesture (true);
}

void SpectrumView::mouseDrag (const juce::MouseEvent& e)
{
    if (drag != kNone)
        moveHandle (drag, hzAt (e.position.x));
}

void SpectrumView::mouseUp (const juce::MouseEvent&)
{
    if (drag != kNone)
        gesture (false);
    drag = kNone;
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int h = handleAt (e.mods.isShiftDown(), e.position.x);
    if (h == kNone)
        return;
    double edges[5];
    bandEdges (processor, edges);
    // A pair handle shows and edits its lower edge's value.
    const int shown = h == kLowPair ? 0 : h == kHighPair ? 2 : h;
    const double hz = edges[shown];
    edited = h;
    // Example: 2500 Hz shows as "2.50k", 440 Hz as "440".
    edit.setText (hz < 1000.0 ? juce::String (juce::roundToInt (hz)) : juce::String (hz / 1000.0, 2) + "k", false);

    const float x = xOf (hz);
    // Centres the 80-pixel editor on the handle, held to the component's left and right ends.
    const int left = x < 40.0f ? 0 : (int) (juce::jmin (x, (float) getWidth() - 40.0f) - 40.0f);
    edit.setBounds (left, 3, 80, 20);
    edit.setVisible (true);
    edit.grabKeyboardFocus();
    edit.selectAll();
}

void SpectrumView::commitEdit()
{
    const auto text = edit.getText().trim();
    // Empty text or a closed editor changes nothing; the editor closes either way.
    if (text.isNotEmpty() && edited != kNone)
    {
        // The gesture makes the typed change reach the host as one edit.
        gesture (true);
        moveHandle (edited, ui::parseNum (text));
        gesture (false);
    }
    closeEdit();
}

void SpectrumView::closeEdit()
{
    edit.setVisible (false);
    edited = kNone;
}

void SpectrumView::paint (juce::Graphics& g)
{
    double e[5];
    bandEdges (processor, e);
    // Order matters: backdrop first, then the curve over it, then the handles on top.
    const auto regions = regionsFor (e);
    paintBackdrop (g, regions);

    juce::Path line, area, outline;
    buildPaths (line, area);
    // Stroked once; each region fills the outline inside its own clip.
    juce::PathStrokeType (1.5f).createStrokedPath (outline, line);
    paintSpectrum (g, regions, outline, area);
    paintHandles (g, e);
}

SpectrumView::Regions SpectrumView::regionsFor (const double (&e)[5]) const
{
    const auto p = plot();
    Regions r;
    for (int b = 0; b < 3; ++b)
        r.soloed[b] = solo[(size_t) b]->load() > 0.5f;
    r.anySolo = r.soloed[0] || r.soloed[1] || r.soloed[2];
    r.bounds[0] = p.getX();
    for (int i = 0; i < 5; ++i)
        r.bounds[i + 1] = juce::jlimit (p.getX(), p.getRight(), xOf (e[i]));
    r.bounds[6] = p.getRight();
    return r;
}

bool SpectrumView::Regions::isActive (int j) const
{
    // Example: soloing the mid band leaves region 2 active and dims the low and high bands and
    // every gap.
    return j % 2 == 0 ? (! anySolo || soloed[j / 2]) : ! anySolo;
}

// Background, grid, region tints and region names change only with the edges,
// the solo switches, the language, the theme or the size: they are drawn into
// an opaque image at the display's pixel scale and copied on every other
// paint. The image leaves out the rows of the rounded corners, which are
// filled directly so the parent shows through the corners.
// The backdrop covers all but the corner rows; at a display scale that puts
// its edges between pixels, its outermost pixels blend with what is under
// them, so a pixel's width is left out all round.
juce::Rectangle<int> SpectrumView::opaqueArea() const { return getLocalBounds().reduced (1, kCorner + 1); }

void SpectrumView::paintBackdrop (juce::Graphics& g, const Regions& regions)
{
    constexpr auto corner = (float) kCorner;
    const auto bounds = getLocalBounds().toFloat();
    const auto inner = bounds.reduced (0.0f, corner);
    // The scale is part of the key, so moving to a display with another scale rebuilds the image.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const BackdropKey key { getWidth(), getHeight(), scale, regions, ui::langEn(),
                            { ui::panel, ui::text, ui::textDim, ui::band[0], ui::band[1], ui::band[2] } };
    if (backdrop.isNull() || ! (key == backdropKey))
    {
        backdropKey = key;
        // Sized in physical pixels so the copy is sharp; jmax keeps a zero-sized component from
        // making an empty image.
        backdrop = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt (inner.getWidth() * scale)),
                                juce::jmax (1, juce::roundToInt (inner.getHeight() * scale)), false);
        juce::Graphics bg (backdrop);
        // The shift by the corner height lets the grid and tint code draw in component
        // coordinates.
        bg.addTransform (juce::AffineTransform::translation (0.0f, -corner).scaled (scale));
        bg.fillAll (ui::panel);
        paintGrid (bg);
        paintTintsAndNames (bg, regions);
    }

    g.setColour (ui::panel);
    // Top and bottom corner rows are painted directly: a rounded rectangle clipped to each strip
    // leaves its corners open.
    for (const auto strip : { bounds.withHeight (corner), bounds.withTop (inner.getBottom()) })
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (strip.getSmallestIntegerContainer());
        g.fillRoundedRectangle (bounds, corner);
    }
    paintBackdropImage (g, inner);
}

// Copies the part of the backdrop the clip shows: a repaint of a few narrow
// areas then costs the renderer those areas rather than the whole image.
void SpectrumView::paintBackdropImage (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    // Maps backdrop pixels onto the inner area.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (backdrop.getBounds().toFloat(), inner);
    // The clip, taken back into backdrop pixels, limits the copy to what this paint can show.
    const auto shown = g.getClipBounds().toFloat().getIntersection (inner)
                           .transformedBy (placement.inverted())
                           .getSmallestIntegerContainer()
                           .getIntersection (backdrop.getBounds());
    if (shown.isEmpty())
        return;
    // The clipped image starts at its own origin, so it is shifted back to its place before the
    // placement applies.
    g.drawImageTransformed (backdrop.getClippedImage (shown),
                            juce::AffineTransform::translation ((float) shown.getX(), (float) shown.getY()).followedBy (placement));
}

bool SpectrumView::BackdropKey::operator== (const BackdropKey& o) const
{
    // Colours are in the key, so a theme change rebuilds the backdrop.
    return width == o.width && height == o.height && scale == o.scale && english == o.english && colours == o.colours
        && std::equal (std::begin (regions.bounds), std::end (regions.bounds), std::begin (o.regions.bounds))
        && std::equal (std::begin (regions.soloed), std::end (regions.soloed), std::begin (o.regions.soloed));
}

void SpectrumView::paintGrid (juce::Graphics& g) const
{
    const auto p = plot();
    g.setFont (ui::mono (10.0f));
    for (const double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const float x = xOf (hz);
        g.setColour (ui::text.withAlpha (0.06f));
        g.fillRect (x, p.getY(), 1.0f, p.getHeight());
        g.setColour (ui::textDim.withAlpha (0.7f));
        g.drawText (hzLabel (hz), juce::Rectangle<float> (x - 20.0f, p.getBottom() + 2.0f, 40.0f, 14.0f),
                    juce::Justification::centred, false);
    }
    // Lines every 12 dB from 0 to −84; the 0 dB line is drawn brighter.
    for (int db = 0; db >= -84; db -= 12)
    {
        const float y = yOf (db);
        g.setColour (ui::text.withAlpha (db == 0 ? 0.12f : 0.05f));
        g.fillRect (p.getX(), y, p.getWidth(), 1.0f);
        g.setColour (ui::textDim.withAlpha (0.7f));
        g.drawText (ui::fmtNum (db, 0, false), juce::Rectangle<float> (0.0f, y - 7.0f, p.getX() - 4.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
}

void SpectrumView::buildPaths (juce::Path& line, juce::Path& area) const
{
    if (placed.empty())
        return;
    const auto bottom = plot().getBottom();
    // line and area share points; area starts and ends on the plot's bottom, so filling it shades
    // under the curve.
    for (size_t i = 0; i < placed.size(); ++i)
    {
        const auto at = placed[i];
        if (i == 0)
        {
            line.startNewSubPath (at);
            area.startNewSubPath (at.x, bottom);
        }
        else
        {
            line.lineTo (at);
        }
        area.lineTo (at);
    }
    area.lineTo (placed.back().x, bottom);
    area.closeSubPath();
}

juce::Colour SpectrumView::regionColour (int j) { return j % 2 == 0 ? ui::band[j / 2] : ui::textDim; }

float SpectrumView::lineAlpha (const Regions& regions, int j)
{
    // Active bands draw strongest, active gaps weaker, and anything dimmed by a solo weakest.
    return regions.isActive (j) ? (j % 2 == 0 ? 0.95f : 0.6f) : 0.3f;
}

void SpectrumView::paintTintsAndNames (juce::Graphics& g, const Regions& regions) const
{
    const auto p = plot();
    const bool english = ui::langEn();
    // Names follow the language switch, which is also in the backdrop key.
    const char* bandNames[3] { english ? "LOW" : "GRAVE", english ? "MID" : "MEDIO", english ? "HIGH" : "AGUDO" };
    const auto gapName = english ? "UNPROCESSED" : "SIN PROCESAR";

    for (int j = 0; j < 6; ++j)
    {
        const float left = regions.bounds[j], right = regions.bounds[j + 1];
        // Regions under half a pixel wide, such as the gap of a joined pair, are skipped.
        if (right - left < 0.5f)
            continue;
        const bool isBand = j % 2 == 0;
        if (isBand)
        {
            // Only bands get a tint; gaps keep the plain panel.
            g.setColour (regionColour (j).withAlpha (regions.isActive (j) ? 0.06f : 0.02f));
            g.fillRect (juce::Rectangle<float> (left, p.getY(), right - left, p.getHeight()));
        }

        juce::Graphics::ScopedSaveState clip (g);
        // The clip keeps each label inside its region.
        g.reduceClipRegion (juce::Rectangle<float> (left, p.getY(), right - left, p.getHeight()).getSmallestIntegerContainer());
        g.setColour (regionColour (j).withAlpha (lineAlpha (regions, j)));
        const juce::Rectangle<float> labelArea (left, p.getY() + 4.0f, right - left, 18.0f);
        if (isBand)
        {
            g.setFont (ui::bold (11.0f));
            g.drawText (bandNames[j / 2], labelArea.withTrimmedLeft (8.0f), juce::Justification::centredLeft, false);
        }
        else if (right - left >= 76.0f)
        {
            g.setFont (ui::bold (9.0f));
            g.drawText (gapName, labelArea, juce::Justification::centred, false);
        }
    }
}

void SpectrumView::paintSpectrum (juce::Graphics& g, const Regions& regions, const juce::Path& outline, const juce::Path& area) const
{
    if (area.isEmpty())
        return;
    const auto p = plot();
    for (int j = 0; j < 6; ++j)
    {
        const float left = regions.bounds[j], right = regions.bounds[j + 1];
        if (right - left < 0.5f)
            continue;
        const bool active = regions.isActive (j);
        // Filling the whole curve once per region, clipped, changes its colour exactly at each
        // edge.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (juce::Rectangle<float> (left, p.getY(), right - left, p.getHeight()).getSmallestIntegerContainer());
        g.setColour (regionColour (j).withAlpha (active ? (j % 2 == 0 ? 0.16f : 0.1f) : 0.05f));
        g.fillPath (area);
        g.setColour (regionColour (j).withAlpha (lineAlpha (regions, j)));
        g.fillPath (outline);
    }
}

void SpectrumView::paintHandles (juce::Graphics& g, const double (&e)[5]) const
{
    const auto p = plot();
    const auto font = ui::mono (11.0f);
    g.setFont (font);
    const bool joined[2] { isJoined (kLowPair, e), isJoined (kHighPair, e) };
    // Labels are laid out from left to right, and this holds the previous one's right end.
    float previousRight = -1.0e9f;

    for (int i = 0; i < 5; ++i)
    {
        const float x = xOf (e[i]);
        const int pair = i <= 3 ? pairOf (i) : kNone;
        const bool inJoinedPair = pair != kNone && joined[pair == kLowPair ? 0 : 1];
        // A handle lights up when hovered or dragged alone, or through the pair handle of its
        // joined pair.
        const bool highlighted = hover == i || drag == i || (inJoinedPair && (hover == pair || drag == pair));

        g.setColour (ui::text.withAlpha (highlighted ? 0.8f : 0.3f));
        g.fillRect (x, p.getY(), 1.0f, p.getHeight());

        // Edges that close a band show the left half of the tab, edges that open one the right half.
        const bool closes = i % 2 == 0;
        juce::Path tab;
        const float pi = juce::MathConstants<float>::pi;
        tab.addPieSegment (x - 6.0f, 7.0f, 12.0f, 12.0f, closes ? pi : 0.0f, closes ? 2.0f * pi : pi, 0.0f);
        // Band (i + 1) / 2: edge 0 closes the low band, edges 1 and 2 bound the mid band, and
        // edges 3 and 4 the high band.
        g.setColour (ui::band[(i + 1) / 2]);
        g.fillPath (tab);

        // A joined pair shows one label, the lower edge's.
        const bool upperOfJoined = inJoinedPair && (i == 1 || i == 3);
        if (upperOfJoined)
            continue;
        const auto text = ui::fmtHz (e[i]);
        const float width = std::ceil (ui::textWidth (font, text)) + 2.0f;
        const bool lowerOfJoined = inJoinedPair && (i == 0 || i == 2);
        const bool roomRight = x + 10.0f + width <= p.getRight() - 12.0f;
        // Edges 1 and 3 and a joined pair's label sit right of the line, edge 4 only when there is
        // room, and the rest to the left.
        const bool right = i == 1 || i == 3 || lowerOfJoined || (i == 4 && roomRight);
        const float left = right ? x + 10.0f : x - 10.0f - width;
        // A label that would start within 6 pixels of the previous one drops to a second row
        // inside the plot.
        const float y = left < previousRight + 6.0f ? p.getY() + 20.0f : 4.0f;
        previousRight = left + width;

        g.setColour (highlighted ? ui::text : ui::textDim);
        g.drawText (text, juce::Rectangle<float> (left, y, width, 18.0f),
                    right ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }
}
