/*
 * Draws the demo's body pictures with QPainter and hands them out as 8-bit palette images, and
 * answers each picture's name, size and mirror questions. Each Draw function builds a Sketch of
 * its picture's size, paints figure shapes united from ellipses, polygons and tapered limbs,
 * strokes creases and features over them, and Finish ends the painter and quantizes the RGB32
 * canvas to the shared colour table. DrawPicture picks the drawing by Picture value, the left side
 * being the right side flipped horizontally. Info indexes kInfo by the enum's value, so its rows
 * must follow the enum's order.
 */
#include "resources/demo/DemoPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <initializer_list>
#include <unordered_map>

namespace demo {

namespace {

// The figure's colours; the colour table adds three steps between every two.
constexpr QRgb kBackground = qRgb(232, 238, 245);
constexpr QRgb kSkin = qRgb(240, 204, 174);
constexpr QRgb kOutline = qRgb(110, 72, 52);
constexpr QRgb kCrease = qRgb(184, 130, 100);
constexpr QRgb kHair = qRgb(86, 60, 44);
constexpr QRgb kLips = qRgb(196, 104, 104);
constexpr QRgb kEyeWhite = qRgb(255, 255, 255);
constexpr QRgb kIris = qRgb(70, 100, 140);
constexpr QRgb kNail = qRgb(250, 226, 216);
// Their order fixes the first nine palette indices, background being index 0. Nine colours give 36
// pairs with three blends each, so the table holds 9 + 108 = 117 entries, well within the 256 an
// indexed image allows.
constexpr std::array kKeyColours = {kBackground, kSkin, kOutline, kCrease, kHair, kLips, kEyeWhite, kIris, kNail};

// Each row gives the code, name, a flag (true only for Hands and Feet), description, width and
// height. The width and height must equal the size each Draw function gives its Sketch, since
// MirrorX reads the width from here while the pixels come from the Sketch.
const PictureInfo kInfo[] = {
    {"F", "Body Front", false, "The whole body seen from the front.", 440, 900},
    {"B", "Body Back", false, "The whole body seen from the back.", 440, 900},
    {"R", "Right Side", false, "The body seen from its right side.", 300, 900},
    {"L", "Left Side", false, "The body seen from its left side.", 300, 900},
    {"H", "Face", false, "The head and face seen from the front.", 400, 480},
    {"HD", "Hands", true, "Both hands, palms towards the viewer, fingers up.", 480, 360},
    {"FT", "Feet", true, "Both feet seen from above, toes up.", 400, 400},
};

// Interpolates each channel linearly and rounds: t = 0 gives a, t = 1 gives b. Red channels 240
// and 110 at t = 0.25 give 240 − 32.5 = 207.5, which lround makes 208. The result is opaque
// because qRgb sets alpha to 255.
QRgb Blend(QRgb a, QRgb b, double t) {
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)));
}

// Built once, on first use, in a function-local static. After the key colours come the blends of
// every pair i < j at a quarter, half and three quarters from colour i to colour j.
const QList<QRgb>& ColourTable() {
    static const QList<QRgb> table = [] {
        QList<QRgb> colours(kKeyColours.begin(), kKeyColours.end());
        for (std::size_t i = 0; i < kKeyColours.size(); ++i)
            for (std::size_t j = i + 1; j < kKeyColours.size(); ++j)
                for (const double t : {0.25, 0.5, 0.75})
                    colours.append(Blend(kKeyColours[i], kKeyColours[j], t));
        return colours;
    }();
    return table;
}

// Each pixel becomes the nearest colour of the table.
QImage Quantize(const QImage& rgb) {
    const QList<QRgb>& table = ColourTable();
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    // Maps each distinct input colour to its palette index, so the search over the 117 entries
    // runs once per colour rather than once per pixel.
    std::unordered_map<QRgb, uchar> nearest;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Forcing the alpha byte to 0xFF makes the cache key depend only on red, green and
            // blue.
            const QRgb colour = in[x] | 0xFF000000u;
            // Inserts a zero index only for a colour not seen before; added tells whether the
            // search below must fill it in.
            auto [it, added] = nearest.try_emplace(colour, 0);
            if (added) {
                // Starts above any possible distance, whose largest value is 3 × 255² = 195075.
                int best = 1 << 30;
                for (qsizetype i = 0; i < table.size(); ++i) {
                    const int dr = qRed(colour) - qRed(table[i]);
                    const int dg = qGreen(colour) - qGreen(table[i]);
                    const int db = qBlue(colour) - qBlue(table[i]);
                    const int distance = dr * dr + dg * dg + db * db;
                    // The strict comparison keeps the earliest entry on a tie, so a key colour
                    // wins over an equal blend listed after it.
                    if (distance < best) {
                        best = distance;
                        it->second = static_cast<uchar>(i);
                    }
                }
            }
            line[x] = it->second;
        }
    }
    return out;
}

QPainterPath Ellipse(double x, double y, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(x, y), rx, ry);
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// A limb: round joints of the given widths joined by tapering segments.
struct Joint {
    double x, y, w;
};

// Each joint adds a circle of diameter w, and each pair of consecutive joints adds a quadrilateral
// whose ends are as wide as the two joints, laid across the segment. Joints (0,0,10) then (0,20,6)
// give dx = 0, dy = 20, a normal of (−1, 0) and corners (−5,0), (−3,20), (3,20), (5,0).
QPainterPath Limb(std::initializer_list<Joint> joints) {
    QPainterPath limb;
    const Joint* previous = nullptr;
    for (const Joint& joint : joints) {
        limb = limb.united(Ellipse(joint.x, joint.y, joint.w / 2, joint.w / 2));
        if (previous != nullptr) {
            const double dx = joint.x - previous->x;
            const double dy = joint.y - previous->y;
            const double length = std::hypot(dx, dy);
            const double nx = -dy / length;
            const double ny = dx / length;
            limb = limb.united(Polygon({{previous->x + nx * previous->w / 2, previous->y + ny * previous->w / 2},
                                        {joint.x + nx * joint.w / 2, joint.y + ny * joint.w / 2},
                                        {joint.x - nx * joint.w / 2, joint.y - ny * joint.w / 2},
                                        {previous->x - nx * previous->w / 2, previous->y - ny * previous->w / 2}}));
        }
        // Points into the initializer list's array, which lives for the whole call.
        previous = &joint;
    }
    return limb;
}

// An open line: a quadratic curve through three points, else straight steps.
QPainterPath Stroke(std::initializer_list<QPointF> points) {
    QPainterPath path;
    const QPointF* p = points.begin();
    path.moveTo(*p);
    if (points.size() == 3)
        path.quadTo(p[1], p[2]);
    else
        for (++p; p != points.end(); ++p)
            path.lineTo(*p);
    return path;
}

// A canvas for one picture. Shapes and lines given for the viewer's left half are
// drawn there and mirrored onto the right half with the *Both operations.
class Sketch {
public:
    // The image is filled with the background before the painter begins on it. m_image is declared
    // before m_painter, so it exists when the painter is constructed.
    Sketch(int width, int height) : m_image(width, height, QImage::Format_RGB32), m_width(width) {
        m_image.fill(kBackground);
        m_painter.begin(&m_image);
        m_painter.setRenderHint(QPainter::Antialiasing);
    }

    QPainterPath Mirrored(const QPainterPath& path) const {
        // Maps x to width − x on continuous coordinates; with width 440, x = 100 goes to 340 and
        // the middle line x = 220 stays put.
        return QTransform(-1, 0, 0, 1, m_width, 0).map(path);
    }
    // Returns one path, so a Body call on it fills and outlines the whole shape once. Halves that
    // meet at the middle line merge without an outline between them.
    QPainterPath Both(const QPainterPath& half) const { return half.united(Mirrored(half)); }

    // A part of the figure: filled with skin (or `fill`) and outlined.
    void Body(const QPainterPath& path, QRgb fill = kSkin) {
        // Filling before stroking keeps the outline on top of the fill.
        m_painter.fillPath(path, QColor(fill));
        m_painter.strokePath(path, QPen(QColor(kOutline), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void Fill(const QPainterPath& path, QRgb colour) { m_painter.fillPath(path, QColor(colour)); }
    // Draws the half and its mirror as two separate fills, without uniting them.
    void FillBoth(const QPainterPath& half, QRgb colour) {
        Fill(half, colour);
        Fill(Mirrored(half), colour);
    }
    void Line(const QPainterPath& path, QRgb colour = kCrease, double width = 1.6) {
        m_painter.strokePath(path, QPen(QColor(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    // Strokes the half and its mirror separately, each with the same pen.
    void LineBoth(const QPainterPath& half, QRgb colour = kCrease, double width = 1.6) {
        Line(half, colour, width);
        Line(Mirrored(half), colour, width);
    }

    // Ends the painter so every drawing step is on the image, then quantizes it. Nothing can be
    // drawn on the Sketch after this.
    QImage Finish() {
        m_painter.end();
        return Quantize(m_image);
    }

private:
    QImage m_image;
    QPainter m_painter;
    int m_width;
};

// --- the whole body from the front and from the back ----------------------------
// One silhouette serves both: it is symmetric, and in both views the thumbs point
// away from the body.

constexpr int kBodyWidth = 440;

// The torso outline runs from the middle line x = 220 (half of kBodyWidth) round the viewer's left
// half and back to it, so its mirror closes the other half. The head and neck also reach the
// middle line, and the thumb points outwards at smaller x.
QPainterPath BodySilhouette(const Sketch& sketch) {
    QPainterPath torso;
    torso.moveTo(220, 150);
    torso.lineTo(202, 150);
    torso.cubicTo(190, 160, 160, 162, 140, 168);
    torso.cubicTo(120, 174, 110, 196, 114, 226);
    torso.lineTo(140, 236);
    torso.cubicTo(144, 270, 150, 300, 152, 330);
    torso.cubicTo(154, 360, 150, 380, 146, 400);
    torso.cubicTo(138, 430, 138, 455, 142, 480);
    torso.lineTo(176, 506);
    torso.lineTo(220, 512);
    torso.closeSubpath();

    QPainterPath half = torso;
    half = half.united(Ellipse(220, 82, 40, 52));                      // head
    half = half.united(Ellipse(180, 90, 7, 13));                       // ear
    half = half.united(Polygon({{204, 118}, {220, 118}, {220, 170}, {200, 170}}));   // neck
    half = half.united(Limb({{134, 196, 42}, {116, 345, 30}, {104, 478, 22}}));      // arm
    half = half.united(Ellipse(100, 506, 15, 24));                     // palm
    half = half.united(Limb({{90, 492, 10}, {80, 528, 8}}));          // thumb
    half = half.united(Limb({{92, 522, 7}, {90, 560, 6}}));           // index finger
    half = half.united(Limb({{99, 524, 7}, {98, 566, 6}}));
    half = half.united(Limb({{106, 522, 7}, {106, 561, 6}}));
    half = half.united(Limb({{112, 518, 6}, {113, 550, 5}}));         // little finger
    // Hip, knee, calf and ankle joints, narrowing from 72 to 26 pixels wide.
    half = half.united(Limb({{180, 478, 72}, {176, 660, 44}, {174, 720, 46}, {174, 830, 26}}));   // leg
    half = half.united(Limb({{174, 832, 28}, {170, 866, 34}}));       // foot
    half = half.united(Ellipse(168, 866, 20, 14));
    return sketch.Both(half);
}

// Lines both views share: joints, fingers and the feet.
void LimbLines(Sketch& sketch) {
    sketch.LineBoth(Stroke({{96, 480}, {112, 480}}));                         // wrist
    sketch.LineBoth(Stroke({{95, 530}, {94, 554}}));                          // fingers
    sketch.LineBoth(Stroke({{102, 530}, {102, 558}}));
    sketch.LineBoth(Stroke({{109, 528}, {110, 550}}));
    sketch.LineBoth(Stroke({{162, 836}, {166, 842}, {164, 850}}));            // ankle
    sketch.LineBoth(Stroke({{186, 836}, {182, 842}, {184, 850}}));
    sketch.LineBoth(Stroke({{158, 874}, {162, 879}, {166, 874}}));            // toes
    sketch.LineBoth(Stroke({{168, 875}, {172, 880}, {176, 875}}));
}

// The order of the calls sets what lies on top: silhouette first, then hair, then features and
// lines.
QImage DrawFront() {
    Sketch sketch(kBodyWidth, 900);
    sketch.Body(BodySilhouette(sketch));
    // Hair with a hairline.
    QPainterPath hairline;
    // A rectangle from x 160 to 280 whose lower edge curves up to y 58 at the middle. Intersected
    // with the head it keeps the top of the head and leaves the forehead and face bare.
    hairline.moveTo(160, 0);
    hairline.lineTo(280, 0);
    hairline.lineTo(280, 100);
    hairline.lineTo(262, 100);
    hairline.quadTo(258, 62, 220, 58);
    hairline.quadTo(182, 62, 178, 100);
    hairline.lineTo(160, 100);
    hairline.closeSubpath();
    // The hair ellipse is slightly larger than the head's (43 × 55 against 40 × 52), so it covers
    // the head's outline where they overlap, and Body outlines it anew.
    sketch.Body(Ellipse(220, 80, 43, 55).intersected(hairline), kHair);
    // Face.
    sketch.FillBoth(Ellipse(205, 85, 5.5, 3), kEyeWhite);
    sketch.FillBoth(Ellipse(205, 85, 2.2, 2.2), kIris);
    sketch.LineBoth(Stroke({{197, 77}, {205, 72}, {213, 76}}), kHair, 2.0);
    // The nose and mouth straddle the middle line, so each is drawn once without mirroring.
    sketch.Line(Stroke({{220, 90}, {216, 104}, {224, 106}}));
    sketch.Line(Stroke({{209, 116}, {220, 122}, {231, 116}}), kLips, 2.6);
    // Trunk.
    sketch.LineBoth(Stroke({{206, 172}, {180, 166}, {152, 176}}));           // collarbone
    sketch.LineBoth(Stroke({{152, 248}, {180, 270}, {214, 254}}));           // chest
    sketch.FillBoth(Ellipse(180, 246, 2.6, 2.6), kCrease);                   // nipple
    sketch.Fill(Ellipse(220, 352, 2.6, 4), kCrease);                         // navel
    sketch.Line(Stroke({{220, 280}, {220, 330}}), kCrease, 1.0);
    sketch.LineBoth(Stroke({{156, 466}, {185, 490}, {212, 508}}));           // groin
    // Limbs.
    sketch.LineBoth(Stroke({{106, 348}, {116, 343}, {126, 348}}));           // elbow crease
    sketch.LineBoth(Stroke({{164, 650}, {176, 643}, {188, 650}}));           // knee cap
    sketch.LineBoth(Stroke({{166, 676}, {176, 682}, {186, 676}}));
    LimbLines(sketch);
    return sketch.Finish();
}

QImage DrawBack() {
    Sketch sketch(kBodyWidth, 900);
    sketch.Body(BodySilhouette(sketch));
    // The back of the head is hair down to the neck; the ears stay in view.
    QPainterPath hair = Ellipse(220, 80, 43, 55).intersected(Polygon({{170, 0}, {270, 0}, {270, 122}, {170, 122}}));
    sketch.Fill(hair, kHair);
    sketch.LineBoth(Stroke({{182, 84}, {178, 90}, {182, 98}}));               // ear
    // Trunk.
    sketch.LineBoth(Stroke({{210, 128}, {208, 150}, {206, 164}}));           // neck
    // The spine lies on the middle line, so it is drawn once.
    sketch.Line(Stroke({{220, 176}, {220, 430}}));                            // spine
    sketch.LineBoth(Stroke({{172, 206}, {202, 214}, {198, 284}}));           // shoulder blade
    sketch.LineBoth(Stroke({{172, 206}, {166, 248}, {198, 284}}));
    sketch.FillBoth(Ellipse(206, 424, 2.4, 2.4), kCrease);                   // dimples
    sketch.Line(Stroke({{220, 444}, {220, 508}}));                            // buttocks
    sketch.LineBoth(Stroke({{168, 500}, {194, 518}, {218, 510}}));
    // Limbs.
    sketch.LineBoth(Stroke({{110, 340}, {116, 348}, {124, 340}}));           // elbow
    sketch.LineBoth(Stroke({{162, 664}, {176, 668}, {190, 664}}));           // back of the knee
    sketch.LineBoth(Stroke({{160, 720}, {162, 760}, {166, 790}}));           // calf
    LimbLines(sketch);
    return sketch.Finish();
}

// --- the right side; the left side is its mirror image ---------------------------

QImage DrawRightSide() {
    // Nothing here is mirrored: the face looks towards larger x, with the nose tip at x = 196.
    Sketch sketch(300, 900);
    QPainterPath trunk;
    trunk.moveTo(118, 160);
    trunk.cubicTo(106, 175, 100, 200, 102, 240);
    trunk.cubicTo(104, 290, 114, 330, 116, 370);
    trunk.cubicTo(106, 400, 98, 440, 108, 478);
    trunk.lineTo(136, 506);
    trunk.lineTo(170, 500);
    trunk.cubicTo(186, 470, 192, 430, 188, 390);
    trunk.cubicTo(186, 360, 178, 340, 178, 320);
    trunk.cubicTo(186, 290, 196, 260, 190, 220);
    trunk.cubicTo(186, 195, 176, 180, 164, 168);
    trunk.closeSubpath();
    // A tapered leg with a heel ellipse and a foot polygon reaching forwards to x = 214.
    const QPainterPath leg = Limb({{142, 476, 80}, {150, 662, 46}, {146, 730, 50}, {140, 832, 28}})
                                 .united(Ellipse(134, 860, 16, 14))
                                 .united(Polygon({{124, 842}, {122, 872}, {208, 876}, {214, 864}, {204, 856}, {158, 842}}));
    const QPainterPath head = Ellipse(140, 84, 44, 52)
                                  .united(Polygon({{178, 68}, {196, 98}, {182, 104}}))   // nose
                                  .united(Polygon({{176, 100}, {184, 108}, {180, 116}, {183, 124}, {172, 134}, {150, 136}}));
    // Trunk, leg, neck and head are united, so they get one outline with no seams where they join.
    sketch.Body(trunk.united(leg)
                    .united(Polygon({{122, 110}, {160, 118}, {166, 176}, {116, 170}}))   // neck
                    .united(head));
    QPainterPath hairShape;
    hairShape.moveTo(80, 0);
    hairShape.lineTo(200, 0);
    hairShape.lineTo(200, 50);
    hairShape.quadTo(162, 44, 150, 62);
    hairShape.lineTo(148, 110);
    hairShape.quadTo(122, 132, 92, 124);
    hairShape.lineTo(80, 124);
    hairShape.closeSubpath();
    // The ellipse is one pixel wider and taller than the head. hairShape cuts out the face and the
    // area in front of the ear, leaving hair on the crown and the back of the head.
    sketch.Fill(Ellipse(140, 84, 45, 53).intersected(hairShape), kHair);
    // The ear is painted after the hair so it shows on top, and is outlined separately because
    // Fill draws no outline.
    sketch.Fill(Ellipse(136, 90, 8, 13), kSkin);                              // ear
    sketch.Line(Ellipse(136, 90, 8, 13), kOutline, 1.6);
    sketch.Fill(Ellipse(172, 80, 3, 2.2), kIris);                             // eye
    sketch.Line(Stroke({{166, 72}, {173, 69}, {180, 72}}), kHair, 2.0);
    sketch.Line(Stroke({{172, 116}, {180, 116}}), kLips, 2.4);
    sketch.Line(Stroke({{178, 250}, {192, 262}, {182, 278}}));               // chest
    sketch.Fill(Ellipse(184, 384, 2, 3.5), kCrease);                          // navel
    sketch.Line(Stroke({{108, 478}, {120, 494}, {136, 500}}));               // buttock
    sketch.Line(Stroke({{170, 654}, {176, 662}, {170, 672}}));               // knee cap
    sketch.Line(Ellipse(140, 834, 5, 5));                                     // ankle bone
    // The arm hangs in front of the trunk.
    sketch.Body(Limb({{144, 200, 44}, {138, 346, 32}, {150, 478, 24}})
                    .united(Limb({{152, 482, 24}, {158, 540, 22}}))
                    .united(Limb({{162, 492, 10}, {172, 528, 8}})));
    sketch.Line(Stroke({{130, 340}, {140, 346}, {150, 340}}));                // elbow
    sketch.Line(Stroke({{142, 480}, {160, 480}}));                            // wrist
    return sketch.Finish();
}

// --- the face ---------------------------------------------------------------------

QImage DrawFace() {
    // The ears are painted before the face ellipse, which covers their inner part. The hair
    // follows and the features come last.
    Sketch sketch(400, 480);
    QPainterPath shoulders;
    shoulders.moveTo(150, 392);
    shoulders.quadTo(120, 440, 20, 452);
    shoulders.lineTo(0, 462);
    shoulders.lineTo(0, 480);
    shoulders.lineTo(400, 480);
    shoulders.lineTo(400, 462);
    shoulders.lineTo(380, 452);
    shoulders.quadTo(280, 440, 250, 392);
    shoulders.closeSubpath();
    sketch.Body(shoulders.united(Polygon({{150, 300}, {250, 300}, {250, 420}, {150, 420}})));
    // The ear centred at x = 88 is mirrored to x = 312 (400 − 88).
    sketch.Body(sketch.Both(Ellipse(88, 238, 17, 33)));                       // ears
    sketch.LineBoth(Stroke({{84, 220}, {94, 238}, {86, 258}}));
    sketch.Body(Ellipse(200, 222, 113, 142));                                 // face
    QPainterPath hairShape;
    hairShape.moveTo(60, 250);
    hairShape.lineTo(60, 0);
    hairShape.lineTo(340, 0);
    hairShape.lineTo(340, 250);
    hairShape.quadTo(330, 122, 200, 120);
    hairShape.quadTo(70, 122, 60, 250);
    hairShape.closeSubpath();
    // The hair ellipse is larger than the face's (128 × 160 against 113 × 142). hairShape removes
    // a face-shaped arch below y = 120, leaving hair around the face.
    sketch.Body(Ellipse(200, 196, 128, 160).intersected(hairShape), kHair);
    sketch.LineBoth(Stroke({{186, 44}, {140, 66}, {114, 126}}), kOutline, 1.4);   // strands
    sketch.LineBoth(Stroke({{160, 52}, {110, 90}, {94, 156}}), kOutline, 1.4);
    // Eyes, brows, nose, mouth, chin.
    sketch.FillBoth(Ellipse(158, 214, 20, 9.5), kEyeWhite);
    sketch.FillBoth(Ellipse(158, 214, 8, 8), kIris);
    sketch.FillBoth(Ellipse(158, 214, 3.2, 3.2), kOutline);
    sketch.LineBoth(Ellipse(158, 214, 20, 9.5), kOutline, 1.4);
    sketch.LineBoth(Stroke({{132, 188}, {158, 176}, {186, 186}}), kHair, 4.5);
    sketch.Line(Stroke({{196, 214}, {190, 256}, {188, 270}}));
    sketch.LineBoth(Stroke({{184, 272}, {190, 282}, {200, 280}}));           // nostrils
    sketch.Fill(Ellipse(200, 318, 26, 9), kLips);
    sketch.Line(Stroke({{174, 318}, {200, 322}, {226, 318}}), kOutline, 1.4);
    sketch.Line(Stroke({{184, 346}, {200, 352}, {216, 346}}));
    return sketch.Finish();
}

// --- the hands, palms towards the viewer, thumbs towards the middle ------------------

// Two creases across a finger from base to tip, at its joints.
void FingerCreases(Sketch& sketch, QPointF base, QPointF tip, double width) {
    // across is the unit normal to the finger scaled by 0.32 × width, so each crease is 0.64 ×
    // width long. The little finger, from (92,196) to (86,120) with width 17, has along =
    // (−6,−76), length ≈ 76.2 and across ≈ (5.42, −0.43). Its first crease centres at 38 % of the
    // way, near (89.7, 167.1).
    const QPointF along = tip - base;
    const double length = std::hypot(along.x(), along.y());
    const QPointF across(-along.y() / length * width * 0.32, along.x() / length * width * 0.32);
    for (const double at : {0.38, 0.7}) {
        const QPointF centre = base + along * at;
        sketch.LineBoth(Stroke({centre - across, centre + across}));
    }
}

QImage DrawHands() {
    Sketch sketch(480, 360);
    struct Finger {
        Joint base, tip;
    };
    // The viewer's left hand, fingers listed from the outer edge inwards.
    const Finger fingers[] = {
        {{92, 196, 20}, {86, 120, 17}},     // little
        {{115, 182, 21}, {112, 92, 19}},    // ring
        {{140, 180, 22}, {140, 80, 20}},    // middle
        {{165, 188, 21}, {170, 100, 19}},   // index
    };
    // The palm, a wrist block down to the bottom edge and a three-joint thumb that reaches towards
    // the middle at x = 220, out of 480.
    QPainterPath hand = Ellipse(132, 232, 54, 62)
                            .united(Polygon({{98, 276}, {166, 276}, {162, 360}, {102, 360}}))
                            .united(Limb({{176, 252, 28}, {206, 206, 24}, {220, 174, 22}}));   // thumb
    for (const Finger& finger : fingers)
        hand = hand.united(Limb({finger.base, finger.tip}));
    sketch.Body(sketch.Both(hand));
    for (const Finger& finger : fingers)
        FingerCreases(sketch, {finger.base.x, finger.base.y}, {finger.tip.x, finger.tip.y}, finger.tip.w);
    // The thumb's creases use its last segment and the width of its middle joint.
    FingerCreases(sketch, {206, 206}, {220, 174}, 24);
    sketch.LineBoth(Stroke({{84, 212}, {130, 198}, {178, 200}}));            // palm lines
    sketch.LineBoth(Stroke({{94, 232}, {140, 230}, {178, 216}}));
    sketch.LineBoth(Stroke({{180, 214}, {148, 252}, {152, 300}}));
    sketch.LineBoth(Stroke({{104, 296}, {132, 302}, {160, 296}}));           // wrist
    return sketch.Finish();
}

// --- the feet from above, toes up, big toes towards the middle ------------------------

QImage DrawFeet() {
    Sketch sketch(400, 400);
    struct Toe {
        double x, y, rx, ry;
    };
    // Big toe first, nearest the middle line x = 200, then the smaller toes outwards.
    const Toe toes[] = {
        {172, 104, 21, 32}, {134, 94, 13, 22}, {110, 102, 12, 20}, {90, 114, 11, 18}, {72, 130, 10, 15},
    };
    QPainterPath foot;
    foot.moveTo(118, 372);
    foot.cubicTo(84, 372, 70, 320, 70, 260);
    foot.cubicTo(70, 210, 64, 180, 72, 150);
    foot.lineTo(188, 140);
    foot.cubicTo(188, 200, 168, 240, 164, 290);
    foot.cubicTo(162, 340, 150, 372, 118, 372);
    foot.closeSubpath();
    // An ellipse over the ball of the foot joins the sole to the row of toes.
    foot = foot.united(Ellipse(131, 152, 60, 30));
    for (const Toe& toe : toes)
        foot = foot.united(Ellipse(toe.x, toe.y, toe.rx, toe.ry));
    sketch.Body(sketch.Both(foot));
    for (const Toe& toe : toes) {
        // Each nail is an ellipse half the toe's width, shifted up by 0.45 of the toe's vertical
        // radius. The big toe's nail centres at y = 104 − 14.4 = 89.6, with radii of 10.5 and
        // 12.16.
        sketch.FillBoth(Ellipse(toe.x, toe.y - toe.ry * 0.45, toe.rx * 0.5, toe.ry * 0.38), kNail);
        sketch.LineBoth(Ellipse(toe.x, toe.y - toe.ry * 0.45, toe.rx * 0.5, toe.ry * 0.38), kCrease, 1.0);
    }
    sketch.LineBoth(Stroke({{86, 316}, {78, 330}, {86, 344}}));              // ankle bones
    sketch.LineBoth(Stroke({{150, 306}, {158, 320}, {150, 334}}));
    sketch.LineBoth(Stroke({{90, 360}, {118, 350}, {146, 360}}));            // the leg above
    sketch.LineBoth(Stroke({{164, 140}, {150, 200}, {142, 262}}), kCrease, 1.2);   // tendons
    sketch.LineBoth(Stroke({{132, 124}, {128, 190}, {126, 256}}), kCrease, 1.2);
    return sketch.Finish();
}

}  // namespace

// No range check is made: picture must be one of the table's rows.
const PictureInfo& Info(Picture picture) { return kInfo[static_cast<int>(picture)]; }

// Draws a new image on each call. A value outside the cases falls through to a null image.
QImage DrawPicture(Picture picture) {
    switch (picture) {
    case Picture::Front:
        return DrawFront();
    case Picture::Back:
        return DrawBack();
    case Picture::RightSide:
        return DrawRightSide();
    case Picture::LeftSide:
        // Flips the right side horizontally, so the right-side picture's column x becomes column
        // 299 − x, as MirrorX gives for a width of 300.
        return DrawRightSide().mirrored(true, false);
    case Picture::Face:
        return DrawFace();
    case Picture::Hands:
        return DrawHands();
    case Picture::Feet:
        return DrawFeet();
    }
    return {};
}

// Swaps the two side views. Every other picture maps to itself, as its drawing holds both sides of
// the body.
Picture OtherSide(Picture picture) {
    switch (picture) {
    case Picture::RightSide:
        return Picture::LeftSide;
    case Picture::LeftSide:
        return Picture::RightSide;
    default:
        return picture;
    }
}

// Works on pixel columns: column 0 maps to width − 1. On the 440-wide front picture, x = 100 gives
// 339; on a 300-wide side picture, x = 120 gives 179.
int MirrorX(Picture picture, int x) { return Info(picture).width - 1 - x; }

}  // namespace demo
