/*
 * Turns a text layer into a glyph path in two stages. makeSetup does the costly work that time
 * does not touch: it bounds the text, measures the lines, centres them and shapes their glyphs.
 * makeShape then takes that setup with a time T, asks placedOffsetsAt for the movement and shownAt
 * for the typed count, and moves, bends or cuts the ready paths. Long lines are the exception: the
 * setup holds only their measured chunks, and makeShape shapes those in view on each call. Both
 * stages must be given the same layer and effect, since the effect decides which paths the setup
 * fills.
 */
#include "render/text/textshape.h"

#include "model/limits.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace text {

namespace {

bool hasArabic(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

// Offset within one cycle of a scroll: fmod with a guard for a cycle of no length.
double cyclePosition(double travelled, double cycle)
{
    // fmod by zero would give NaN and spoil every coordinate it is added to. Otherwise 250
    // travelled on a cycle of 100 gives 50.
    return cycle > 0 ? std::fmod(travelled, cycle) : 0;
}

// text with every grapheme cluster cut to limits::kClusterMaxChars: marks stacked beyond that on one letter are
// dropped, so no cluster is a piece too long to shape (chunks end on cluster boundaries).
QString withBoundedClusters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QString out;
    bool cut = false;
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which ends the loop, and at once for empty
    // text.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        qsizetype length = end - start;
        if (length > limits::kClusterMaxChars) {
            // The copy begins only at the first oversized cluster, with everything before it taken
            // over unchanged; ordinary text is returned without being rebuilt.
            if (!cut) {
                out = text.left(start);
                cut = true;
            }
            length = limits::kClusterMaxChars;
            // A cut between the two halves of a surrogate pair would leave an invalid lone half,
            // so the whole pair goes.
            if (text.at(start + length - 1).isHighSurrogate())
                --length;
        }
        if (cut)
            out += QStringView(text).mid(start, length);
        start = end;
    }
    return cut ? out : text;
}

// text up to its limits::kTextMaxLines-th line break: lines beyond are not laid out.
QString withBoundedLines(const QString &text)
{
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The break that reaches the limit is dropped too. With a limit of 3, "a\nb\nc\nd" becomes
        // "a\nb\nc": two breaks, three lines.
        if (text.at(i) == QLatin1Char('\n') && ++breaks == limits::kTextMaxLines)
            return text.left(i);
    }
    return text;
}

// Cuts a long line into chunks of about kChunkChars characters on cluster boundaries and measures each.
void chunkLine(Line *line, const QFontMetricsF &fm)
{
    constexpr int kChunkChars = 64;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line->text);
    Chunk chunk;
    double pen = 0;
    // Ends the open chunk at index end and starts the next one there, so chunks cover the line
    // without gaps. x is the sum of the advances before it, which makes the line's advance the sum
    // of its chunks' rather than one measure of the whole line.
    auto close = [&](int end) {
        chunk.length = end - chunk.start;
        chunk.x = pen;
        chunk.advance = fm.horizontalAdvance(line->text.mid(chunk.start, chunk.length));
        pen += chunk.advance;
        line->chunks.append(chunk);
        chunk = Chunk();
        chunk.start = end;
    };
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        ++chunk.clusters;
        ++line->clusterCount;
        // Only cluster boundaries are tested, so a chunk can run over: 62 characters followed by a
        // cluster of 4 close at 66.
        if (end - chunk.start >= kChunkChars)
            close(int(end));
    }
    // The rest after the last full chunk; without this the end of the line would be neither
    // measured nor drawn.
    if (chunk.clusters > 0)
        close(int(line->text.size()));
    line->advance = pen;
}

// The chunks of a long line that reach visible, shaped at the line's place; typed effects cut at shown clusters.
QPainterPath visibleChunks(const Setup &setup, const Line &line, double dx, double dy, const QRectF &visible,
                           int shownInLine)
{
    // Chunks of (almost) no width all land on screen however long the line: only a few of them are shaped, they
    // show next to nothing. Wider chunks cost what the screen shows of them.
    constexpr int kNarrowChunksMax = 4;
    QPainterPath path;
    int clustersBefore = 0;
    int narrow = 0;
    for (const Chunk &chunk : line.chunks) {
        if (clustersBefore >= shownInLine)
            break;
        // Skipped chunks still count their clusters, or the typewriter would cut later chunks at
        // the wrong place.
        if (chunk.advance < 1 && ++narrow > kNarrowChunksMax) {
            clustersBefore += chunk.clusters;
            continue;
        }
        // Right-to-left text runs from the line's right end.
        const double left = line.rightToLeft ? line.x + line.advance - chunk.x - chunk.advance : line.x + chunk.x;
        // left does not include the scroll yet, hence dx on both sides. In a right-to-left line at
        // 100 with an advance of 500, a first chunk 80 wide has left = 520.
        const bool seen =
            visible.isNull() || (left + dx + chunk.advance >= visible.left() && left + dx <= visible.right());
        if (seen) {
            QString text = line.text.mid(chunk.start, chunk.length);
            // Only the chunk in which the typing stands is cut: with 100 shown and 64 before it,
            // it keeps its first 36 clusters.
            if (clustersBefore + chunk.clusters > shownInLine) {
                const QStringList clusters = splitGraphemes(text);
                text = clusters.mid(0, shownInLine - clustersBefore).join(QString());
            }
            // Shaped at the origin and moved in double precision: the text engine's fixed-point positions
            // overflow some 30 million pixels out, which a long line's far end reaches.
            QPainterPath glyphs;
            glyphs.addText(QPointF(0, 0), setup.font, text);
            path.addPath(glyphs.translated(left + dx, line.baseline + dy));
        }
        clustersBefore += chunk.clusters;
    }
    return path;
}

} // namespace

QStringList splitGraphemes(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

Fx fxFromId(const QString &id)
{
    const textfx::TextEffectInfo *info = textfx::find(id);
    return info ? info->fx : Fx::None;
}

bool needsShaping(const QString &s)
{
    for (QChar ch : s) {
        const ushort c = ch.unicode();
        // Hebrew through Sinhala, Myanmar, Khmer, and the Hebrew and Arabic presentation forms.
        // Letters here may join, reorder or change form with their neighbours, so drawing them
        // cluster by cluster would break words. The test sees single UTF-16 units, so characters
        // stored as surrogate pairs do not count.
        if ((c >= 0x0590 && c <= 0x0DFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
            (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
    }
    return false;
}

Setup makeSetup(const Layer &layer, Fx fx)
{
    Setup s;
    // No name names no font: the interface's font, at once, instead of a search through every installed family.
    s.font.setFamily(layer.font.isEmpty() ? QGuiApplication::font().family() : layer.font);
    // Qt accepts only pixel sizes above zero.
    s.font.setPixelSize(std::max(1, layer.fontSize));
    s.font.setWeight(QFont::Bold);
    if (layer.font == QLatin1String("Arial") && hasArabic(layer.text))
        s.font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Arial")});

    // Files written on other systems may carry CR LF or a lone CR; every one of them breaks a line.
    QString body = layer.text;
    // The pair must go first: replacing lone CRs before it would turn one CR LF into two line
    // breaks. Both come before the line limit, which counts only LF.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body = withBoundedClusters(withBoundedLines(body));
    // There is at least one line either way, as splitting an empty text gives one empty string.
    QStringList lines;
    if (textfx::info(fx).oneLine)
        lines = {body.replace(QLatin1Char('\n'), QLatin1String("   "))};
    else
        lines = body.split(QLatin1Char('\n'));

    const QFontMetricsF fm(s.font);
    s.ascent = fm.ascent();
    s.descent = fm.descent();
    s.spacing = fm.lineSpacing();
    // One such character anywhere puts every line on whole-line shaping.
    s.complex = needsShaping(layer.text);
    for (const QString &text : lines)
        s.windowed = s.windowed || text.size() > kLongLineChars;
    // Needs windowed settled over all lines, which is why the lines are walked once before they
    // are built.
    s.perCluster = !s.complex && !s.windowed && (fx == Fx::Wave || fx == Fx::Type);
    for (const QString &text : lines) {
        Line line;
        line.text = text;
        line.rightToLeft = text.isRightToLeft();
        if (text.size() > kLongLineChars) {
            chunkLine(&line, fm);
        } else {
            line.advance = fm.horizontalAdvance(text);
            line.clusters = splitGraphemes(text);
            line.clusterCount = int(line.clusters.size());
        }
        s.maxWidth = std::max(s.maxWidth, line.advance);
        s.clusterCount += line.clusterCount;
        s.lines.append(line);
    }
    s.total = s.lines.size() * s.spacing;

    const QRectF &r = layer.rect;
    // Centres the block of lines. For a rectangle at y 0 of height 200 and two lines with spacing
    // 50 and ascent 40, the baselines are 100 - 50 + 40 = 90, then 140.
    double baseline = r.y() + r.height() / 2 - s.total / 2 + s.ascent;
    for (Line &line : s.lines) {
        // A line wider than the rectangle starts left of it: 600 in a rectangle of 400 at 0 starts
        // at -100.
        line.x = r.x() + r.width() / 2 - line.advance / 2;
        line.baseline = baseline;
        // Here line.path and whole stay empty; makeShape must read clusterPaths for such a setup.
        if (s.perCluster) {
            double pen = line.x;
            for (const QString &cluster : line.clusters) {
                QPainterPath glyphs;
                glyphs.addText(QPointF(pen, baseline), s.font, cluster);
                line.clusterPaths.append(glyphs);
                pen += fm.horizontalAdvance(cluster);
            }
        } else if (line.chunks.isEmpty()) {
            line.path.addText(QPointF(line.x, baseline), s.font, line.text);
            if (!s.windowed)
                s.whole.addPath(line.path);
        }
        baseline += s.spacing;
    }
    return s;
}

Offsets offsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T)
{
    const double S = layer.fontSize;
    // 1.8 font sizes a second. At size 50, a 200 wide line centred in a 400 wide rectangle has a
    // cycle of 600. Fx::Left starts it at dx = 300, just past the right edge, and ends near -300,
    // just past the left one, so the jump back happens out of sight.
    const double travelled = T * S * 1.8;
    const double across = layer.rect.width() + setup.maxWidth;
    const double down = layer.rect.height() + setup.total;
    Offsets o;
    switch (fx) {
    case Fx::Left:
        o.dx = across / 2 - cyclePosition(travelled, across);
        break;
    case Fx::Right:
        o.dx = cyclePosition(travelled, across) - across / 2;
        break;
    case Fx::Up:
        // Vertical scrolling runs at half the horizontal speed.
        o.dy = down / 2 - cyclePosition(travelled / 2, down);
        break;
    case Fx::Down:
        o.dy = cyclePosition(travelled / 2, down) - down / 2;
        break;
    case Fx::Bounce:
        // The absolute value keeps the text at or above its resting place, by at most 35 pixels at
        // size 100.
        o.dy = -std::abs(std::sin(4 * T)) * S * 0.35;
        break;
    default:
        break;
    }
    return o;
}

Offsets placedOffsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T)
{
    Offsets o = offsetsAt(setup, layer, fx, T);
    // 3.3 becomes 26.4 eighths, then 26, so 3.25; the text shifts by at most a sixteenth of a
    // pixel.
    o.dx = std::round(o.dx * kPlacesPerPixel) / kPlacesPerPixel;
    o.dy = std::round(o.dy * kPlacesPerPixel) / kPlacesPerPixel;
    return o;
}

bool wholeFactor(double scale)
{
    return scale >= 1 && std::abs(scale - std::round(scale)) < 1e-9;
}

Offsets placedOffsetsAt(const Setup &setup, const Layer &layer, Fx fx, double T, double sx, double sy)
{
    if (wholeFactor(sx) && wholeFactor(sy))
        return placedOffsetsAt(setup, layer, fx, T);
    Offsets o = offsetsAt(setup, layer, fx, T);
    // Rounded in device pixels and taken back to layer units: at scale 1.5, 3.3 gives 39.6, then
    // 40, and 40 / 12 = 3.333, which is 5 device pixels. Neither scale may be zero.
    o.dx = std::round(o.dx * sx * kPlacesPerPixel) / (kPlacesPerPixel * sx);
    o.dy = std::round(o.dy * sy * kPlacesPerPixel) / (kPlacesPerPixel * sy);
    return o;
}

int shownAt(const Setup &setup, Fx fx, double T)
{
    if (fx != Fx::Type)
        return setup.clusterCount;
    // Nine clusters a second, then 18 counts, or two seconds, with the full text before it starts
    // over. The result can exceed clusterCount, so callers compare against it rather than index
    // with it. The 18 also keeps the divisor above zero for empty text, and a negative T shows
    // nothing.
    const double shown = std::fmod(9 * T, setup.clusterCount + 18.0);
    return shown > 0 ? int(shown) : 0;
}

Shape makeShape(const Setup &setup, const Layer &layer, Fx fx, double T, const QRectF &visible)
{
    const double S = layer.fontSize;
    const Offsets o = placedOffsetsAt(setup, layer, fx, T);
    Shape shape;
    if (setup.windowed) {
        const int shown = shownAt(setup, fx, T);
        int v = 0;
        for (const Line &line : setup.lines) {
            const double top = line.baseline + o.dy - setup.ascent;
            // The margin of one font size above and below leaves room for the wave, which moves
            // points by up to 0.16 of it.
            const bool rowSeen = visible.isNull() || (top + setup.ascent + setup.descent + S >= visible.top() &&
                                                      top - S <= visible.bottom());
            QPainterPath part;
            if (rowSeen && v < shown) {
                if (line.chunks.isEmpty())
                    part = line.path.translated(o.dx, o.dy); // a short line of a text with a long one
                else
                    part = visibleChunks(setup, line, o.dx, o.dy, visible, shown - v);
            }
            if (fx == Fx::Wave) {
                for (int i = 0; i < part.elementCount(); ++i) {
                    const QPainterPath::Element e = part.elementAt(i);
                    // Measured from the line's own start, so the wave does not depend on which
                    // chunks happen to be in view.
                    part.setElementPositionAt(i, e.x, e.y + S * 0.16 * std::sin((e.x - o.dx - line.x) / S + 5 * T));
                }
            }
            shape.path.addPath(part);
            // Counted for unseen lines too, so the typing carries on correctly from line to line.
            v += line.clusterCount;
        }
        return shape;
    }
    shape.clipped = setup.complex && fx == Fx::Type;
    // The cheap way for effects that only move the text: whole is filled exactly when the setup is
    // neither windowed nor perCluster.
    if (!setup.perCluster && fx != Fx::Wave && !shape.clipped) {
        shape.path = setup.whole.translated(o.dx, o.dy);
        return shape;
    }

    const int shown = shownAt(setup, fx, T);
    // Under the odd-even rule, any overlap between the rectangles of neighbouring lines would
    // become a hole.
    shape.clip.setFillRule(Qt::WindingFill);
    int v = 0;
    for (const Line &line : setup.lines) {
        const double y = line.baseline + o.dy;
        if (setup.perCluster) {
            for (const QPainterPath &glyphs : line.clusterPaths) {
                if (v < shown) {
                    // The phase follows the cluster's number, counted on across lines, so each
                    // letter rises and falls whole instead of bending.
                    const double lift = fx == Fx::Wave ? S * 0.16 * std::sin(0.55 * v + 5 * T) : 0;
                    shape.path.addPath(glyphs.translated(o.dx, o.dy + lift));
                }
                ++v;
            }
        } else if (fx == Fx::Wave) {
            // The whole line bends, so joined letters stay joined.
            QPainterPath bent = line.path.translated(o.dx, o.dy);
            for (int i = 0; i < bent.elementCount(); ++i) {
                const QPainterPath::Element e = bent.elementAt(i);
                bent.setElementPositionAt(i, e.x, e.y + S * 0.16 * std::sin((e.x - line.x) / S + 5 * T));
            }
            shape.path.addPath(bent);
            v += int(line.clusters.size());
        } else {
            // The full line always goes into the path; the clip alone decides how much of it
            // shows.
            shape.path.addPath(line.path.translated(o.dx, o.dy));
            const int count = int(line.clusters.size());
            // Zero or negative for lines not reached yet, which then get no rectangle. With 14
            // shown, lines of 10 and 8 clusters give 10 and 4.
            const int n = std::min(count, shown - v);
            if (n > 0) {
                const double pad = layer.outlineWidth * 2 + S * 0.2;
                double width;
                if (n < count) {
                    // The width typed so far is read from the fully shaped line, since joined
                    // letters differ in width from the same letters measured alone. The huge line
                    // width prevents wrapping.
                    QTextLayout layout(line.text, setup.font);
                    layout.beginLayout();
                    QTextLine textLine = layout.createLine();
                    textLine.setLineWidth(1000000);
                    layout.endLayout();
                    // cursorToX takes a character index, so the lengths of the shown clusters are
                    // added up.
                    int position = 0;
                    for (int i = 0; i < n; ++i)
                        position += int(line.clusters.at(i).size());
                    // The cursor moves leftward in right-to-left text, hence the absolute value.
                    // The line's start gets the full pad, the typing edge only the outline's
                    // width, so that little of the next letter shows.
                    width = std::abs(textLine.cursorToX(position) - textLine.cursorToX(0)) + pad + layer.outlineWidth;
                } else {
                    width = line.advance + 2 * pad;
                }
                // Right-to-left text is uncovered from its right end: x 100, advance 300, pad 30
                // and width 115 give 315 to 430.
                const double left = line.rightToLeft ? line.x + line.advance + pad - width : line.x - pad;
                shape.clip.addRect(QRectF(left + o.dx, y - setup.ascent, width, setup.ascent + setup.descent));
            }
            v += count;
        }
    }
    return shape;
}

} // namespace text
