// Draws the window's pictures into the folder given as the only argument.
// Every picture is shapes only, no text, so the result does not depend on the
// fonts of the machine that runs it. scripts/draw-pictures.sh builds and runs it.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

const QColor kNight(0x1F, 0x26, 0x30);
const QColor kNightLight(0x2A, 0x33, 0x42);
const QColor kAccent(0x00, 0x79, 0xFE);
const QColor kSky(0x78, 0xC4, 0xF2);

QImage canvas(int width, int height)
{
    // A new QImage holds undefined pixels, so the fill is what makes the area around a shape
    // transparent.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Concentric arcs, the kit's sign: sound leaving a transmitter.
void draw_waves(QPainter &painter, QPointF centre, qreal first_radius, qreal gap, int count,
                const QColor &colour, qreal width)
{
    // The painter's brush and pen stay changed after the call, so a caller that draws on must set
    // its own.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        QColor ring = colour;
        // Each ring loses 22 % of the colour's own alpha: five rings get 1, 0.78, 0.56, 0.34 and
        // 0.12 of it. A sixth would come out below zero, outside the range setAlphaF takes, so
        // count stays at five or less.
        ring.setAlphaF(colour.alphaF() * (1.0 - 0.22 * i));
        painter.setPen(QPen(ring, width, Qt::SolidLine, Qt::RoundCap));
        const qreal r = first_radius + gap * i;
        // Angles are in sixteenths of a degree, counted from three o'clock. The arc runs from 50
        // degrees below to 50 above, so the waves open to the right.
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

QLinearGradient vertical(qreal top, qreal bottom, const QColor &from, const QColor &to)
{
    // The gradient lies in the painter's coordinates, not the shape's, so callers pass heights on
    // the picture: the icon's box starts at 142 and is 74 high, which gives 142 and 216.
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

void fill_rounded(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

// The page below the top bar, with a soft light in the lower right, where
// the contact line sits.
void draw_page(QPainter &painter, const QRect &page_area)
{
    // QRect::bottom() is the last row inside the area, 804 here, so one is added to reach the real
    // edge at 805.
    QLinearGradient page(0, page_area.top(), 0, page_area.bottom() + 1);
    page.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    page.setColorAt(1, QColor(0xE3, 0xEA, 0xF3));
    painter.fillRect(page_area, page);

    QRadialGradient glow(QPointF(1080, 760), 520);
    glow.setColorAt(0, QColor(0x78, 0xC4, 0xF2, 70));
    // Beyond its radius a gradient goes on with its last colour, so this stop must be fully
    // transparent or the whole page would be tinted.
    glow.setColorAt(1, QColor(0x78, 0xC4, 0xF2, 0));
    painter.fillRect(page_area, glow);
}

void draw_top_bar(QPainter &painter, int width, int bar)
{
    QLinearGradient top(0, 0, width, 0);
    top.setColorAt(0, kNight);
    top.setColorAt(1, kNightLight);
    painter.fillRect(0, 0, width, bar, top);
    // The accent line lies below the bar, on the first three rows of the page, so the page has to
    // be painted first.
    painter.fillRect(0, bar, width, 3, kAccent);
}

// The panel that carries the device rows, the progress bar and the status.
void draw_panel(QPainter &painter)
{
    const QRectF card(110, 190, 1080, 400);
    QPainterPath card_path;
    card_path.addRoundedRect(card, 18, 18);
    // The shadow is six faint shapes, the largest first. All six overlap next to the card and only
    // one reaches the outer rim, so it darkens from about 2 % to 13 % towards the card. The radius
    // grows with the shape to keep the corners parallel.
    for (int i = 6; i > 0; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, 3).adjusted(-i, -i, i, i), 18 + i, 18 + i);
        painter.fillPath(shadow, QColor(0x1F, 0x26, 0x30, 6));
    }
    painter.fillPath(card_path, Qt::white);
    painter.setPen(QPen(QColor(0xD5, 0xDE, 0xEA), 1));
    // No brush has been set on this painter yet, so only the outline is drawn.
    painter.drawPath(card_path);

    // Thin rules under the model and version rows and above the status row.
    painter.setPen(QPen(QColor(0xE6, 0xEC, 0xF3), 1));
    painter.drawLine(QPointF(150, 270), QPointF(700, 270));
    painter.drawLine(QPointF(150, 338), QPointF(700, 338));
    painter.drawLine(QPointF(150, 466), QPointF(1150, 466));

    // An accent stripe on the left edge of the panel.
    QPainterPath stripe;
    stripe.addRoundedRect(QRectF(110, 190, 8, 400), 4, 4);
    painter.fillPath(stripe, kAccent);
}

QImage background()
{
    const int width = 1200, height = 805, bar = 60;
    // This format has no alpha and the image is never filled: the bar covers rows 0 to 59 and the
    // page the rest, so together they must reach every pixel.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_page(painter, QRect(0, bar, width, height - bar));
    draw_top_bar(painter, width, bar);
    draw_panel(painter);
    // Drawn after the panel, or the white card would hide them. The second set, around y 720, lies
    // on the page below the card, which ends at 590.
    draw_waves(painter, QPointF(760, 255), 40, 26, 5, QColor(0x00, 0x79, 0xFE, 40), 6);
    draw_waves(painter, QPointF(60, 720), 30, 24, 4, QColor(0x00, 0x79, 0xFE, 30), 5);
    return image;
}

QImage logo()
{
    QImage image = canvas(38, 38);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5));
    painter.setBrush(Qt::NoBrush);
    // The pen adds 1.25 on each side of the circle, so the ring spans 0.75 to 37.25 and just fits
    // the 38 pixels.
    painter.drawEllipse(QRectF(2, 2, 34, 34));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The dot's centre is (14, 19), the same point the waves are drawn around; move both together.
    painter.drawEllipse(QRectF(10, 15, 8, 8));
    draw_waves(painter, QPointF(14, 19), 8, 5.5, 2, Qt::white, 2.5);
    return image;
}

QImage drop_down_background()
{
    QImage image = canvas(129, 38);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // The inset of 1 leaves room for the outer half of the 1.5 wide outline, which the image's
    // edge would cut off otherwise.
    body.addRoundedRect(QRectF(1, 1, 127, 36), 8, 8);
    painter.fillPath(body, kNightLight);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
    painter.drawPath(body);
    return image;
}

QImage drop_down_button()
{
    QImage image = canvas(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // y grows downwards, so the middle point at 11 makes the arrow point down.
    painter.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(8, 11), QPointF(13, 6)}));
    return image;
}

// The contact picture: an envelope with the kit's waves, on a rounded card.
QImage contact()
{
    QImage image = canvas(150, 150);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    fill_rounded(painter, QRectF(4, 4, 142, 142), 22, vertical(0, 150, kAccent, QColor(0x00, 0x5A, 0xC0)));

    const QRectF letter(30, 52, 90, 60);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(letter, 6, 6);
    // The flap runs from (34, 56) to the letter's middle at x 75 and up to (116, 56); the steps of
    // 4 keep its ends inside the rounded corners.
    painter.drawPolyline(QPolygonF({letter.topLeft() + QPointF(4, 4), QPointF(75, 86),
                                    letter.topRight() + QPointF(-4, 4)}));
    draw_waves(painter, QPointF(92, 40), 10, 8, 3, Qt::white, 3);
    return image;
}

// The window's icon and the desktop entry's: the kit's charging box under an
// upward arrow, with the kit's waves, on the colours of the window's top bar.
QImage icon()
{
    QImage image = canvas(256, 256);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    fill_rounded(painter, QRectF(8, 8, 240, 240), 52, vertical(8, 248, kNightLight, kNight));
    fill_rounded(painter, QRectF(50, 142, 156, 74), 18, vertical(142, 216, kSky, kAccent));
    painter.setPen(QPen(QColor(255, 255, 255, 190), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(66, 166), QPointF(190, 166));

    painter.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft ends at the tip of the arrow head, (128, 46), so the two strokes join. Its round
    // cap adds 8 below 120, which leaves a gap of 14 above the box at 142.
    painter.drawLine(QPointF(128, 120), QPointF(128, 46));
    painter.drawPolyline(QPolygonF({QPointF(94, 80), QPointF(128, 46), QPointF(162, 80)}));
    draw_waves(painter, QPointF(150, 84), 34, 18, 3, kSky, 8);
    return image;
}

bool save(const QImage &image, const QDir &folder, const char *name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    // The name's ending decides both things: Qt picks the file format from it when none is given,
    // and -1 leaves the quality at Qt's default.
    const int quality = path.endsWith(QLatin1String(".jpg")) ? 92 : -1;
    if (image.save(path, nullptr, quality))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}

int main(int argc, char *argv[])
{
    // Qt takes its own options, such as -platform, out of argc and argv here, so the arguments are
    // counted afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The first picture that cannot be saved ends the chain, and the later ones are not even
    // drawn. The folder must exist already, since saving does not create it.
    const bool all_saved = save(background(), folder, "choice_item_bg_no_brand.jpg")
                           && save(logo(), folder, "corvatine_white_logo.png")
                           && save(drop_down_background(), folder, "drop_down_bg.png")
                           && save(drop_down_button(), folder, "drop_down_btn.png")
                           && save(contact(), folder, "u36.png")
                           && save(icon(), folder, "k7q2-upgrader.png");
    return all_saved ? 0 : 1;
}
