// Draws the pictures of the two launchers into the demo game folder: the
// background and highlight pictures of `quarn` (450 x 338, in
// "launcher\") and the tool icons of `modlaunch` (64 x 64, in
// "modlaunch\icons\"). Shapes only, from a fixed seed: the output is the
// same on every machine.
//
//   launcherart <game folder>
#include <cstdio>
#include <cstdint>
#include <string>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr int W = 450, H = 338;

// Entry bars of the launcher: left 115, right 334, top 166 + 26 i, 21 high.
void EntryBars(QPainter& p, const QColor& top, const QColor& bottom, const QColor& edge) {
    // The bars stand 5 pixels apart; the last one, i = 5, runs from 166 + 130 = 296 to 317, inside
    // the height of 338.
    for (int i = 0; i < 6; ++i) {
        const QRectF r(115, 166 + 26 * i, 219, 21);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(r, g);
        p.setPen(edge);
        // One less each way keeps the right and bottom lines inside the fill: the right one is at
        // 333, not 334. The caller must have set no brush, or this call would paint over the
        // gradient.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

QImage Background(bool highlight) {
    // A new QImage holds undefined pixels; the sky gradient below covers them all.
    QImage img(W, H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, H);
    sky.setColorAt(0, QColor(6, 10, 28));
    sky.setColorAt(1, QColor(18, 26, 52));
    p.fillRect(img.rect(), sky);
    uint32_t seed = 0x5eed1234u;
    // A linear congruential generator; the unsigned product wraps at 32 bits by definition. The
    // low 8 bits are dropped because they repeat with short periods.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 160; ++i) {
        // Each star takes three numbers in a fixed order: x, y, brightness. Changing the order or
        // adding a draw moves all later stars.
        const int x = static_cast<int>(next() % W), y = static_cast<int>(next() % H);
        // Brightness runs from 120 to 255. Blue gets 30 more, capped at 255: v = 240 would give
        // 270.
        const int v = 120 + static_cast<int>(next() % 136);
        img.setPixel(x, y, qRgb(v, v, std::min(255, v + 30)));
    }
    // Drawn after the stars, so it hides those behind it. The focal point lies up and left of the
    // centre, which makes the disc look lit from there.
    QRadialGradient planet(QPointF(90, 90), 70, QPointF(65, 65));
    planet.setColorAt(0, QColor(120, 160, 220));
    planet.setColorAt(1, QColor(20, 40, 90));
    p.setBrush(planet);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(90, 90), 70, 70);
    // The title band and the frame.
    p.fillRect(QRectF(0, 120, W, 4), QColor(92, 132, 174));
    p.setPen(QColor(92, 132, 174));
    p.setBrush(Qt::NoBrush);
    // With antialiasing, half-pixel coordinates put a one-pixel line on whole pixels: the frame's
    // sides lie at 0.5 and 449.5, the first and last columns.
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
    // The close box.
    p.drawRect(QRectF(411.5, 6.5, 23, 23));
    p.drawLine(QPointF(416, 11), QPointF(430, 25));
    p.drawLine(QPointF(430, 11), QPointF(416, 25));
    // The seed restarts on each call, so both pictures have the same stars and differ only in the
    // bars and the close box.
    if (highlight) {
        EntryBars(p, QColor(120, 170, 230), QColor(50, 90, 150), QColor(200, 230, 255));
        // Fills just the inside of the box outline and covers the cross, which is therefore drawn
        // again in white.
        p.fillRect(QRectF(412, 7, 22, 22), QColor(160, 60, 50));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(416, 11), QPointF(430, 25));
        p.drawLine(QPointF(430, 11), QPointF(416, 25));
    } else {
        EntryBars(p, QColor(30, 44, 80), QColor(16, 24, 48), QColor(70, 100, 140));
    }
    return img;
}

QImage Icon(const std::string& name) {
    QImage img(64, 64, QImage::Format_ARGB32);
    // The pixels start undefined, so they must be cleared before drawing.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 220, 255), 3));
    p.setBrush(QColor(60, 100, 170));
    if (name == "solarsystem") {
        // The orbits need an empty brush, or they would be filled discs; the sun gets its own
        // afterwards.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(32, 32), 26, 14);
        p.drawEllipse(QPointF(32, 32), 16, 8);
        p.setBrush(QColor(250, 200, 60));
        p.drawEllipse(QPointF(32, 32), 7, 7);
    } else if (name == "mission") {
        p.drawLine(QPointF(16, 56), QPointF(16, 8));
        QPainterPath flag;
        flag.moveTo(16, 8);
        flag.lineTo(52, 18);
        flag.lineTo(16, 30);
        flag.closeSubpath();
        p.drawPath(flag);
    } else if (name == "briefing") {
        p.drawRect(QRectF(14, 6, 36, 52));
        for (int y = 16; y <= 46; y += 10) p.drawLine(QPointF(20, y), QPointF(44, y));
    } else if (name == "viewer") {
        QPainterPath eye;
        eye.moveTo(4, 32);
        eye.quadTo(32, 4, 60, 32);
        // A quadratic curve reaches only halfway to its control point: the lids peak at y = 18 and
        // 46, which leaves room for the pupil from 23 to 41.
        eye.quadTo(32, 60, 4, 32);
        p.drawPath(eye);
        p.setBrush(QColor(20, 30, 60));
        p.drawEllipse(QPointF(32, 32), 9, 9);
    } else if (name == "converter") {
        p.drawRect(QRectF(6, 20, 20, 24));
        p.drawEllipse(QPointF(48, 32), 12, 12);
        p.drawLine(QPointF(28, 32), QPointF(34, 32));
        p.drawLine(QPointF(31, 28), QPointF(34, 32));
        p.drawLine(QPointF(31, 36), QPointF(34, 32));
    } else {  // the game
        QPainterPath ship;
        ship.moveTo(32, 4);
        ship.lineTo(56, 58);
        ship.lineTo(32, 46);
        ship.lineTo(8, 58);
        ship.closeSubpath();
        p.drawPath(ship);
    }
    return img;
}

// Reports a failure itself, so that main only has to pass on the result.
bool Save(const QImage& img, const QString& path) {
    if (img.save(path, "PNG")) return true;
    std::fprintf(stderr, "launcherart: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: launcherart <game folder>\n");
        return 2;
    }
    const QString game = QString::fromLocal8Bit(argv[1]);
    // Creates missing parents too and accepts an existing folder. The result is not looked at
    // here: without the folder, the save into it fails and is reported.
    QDir().mkpath(game + "/launcher");
    QDir().mkpath(game + "/modlaunch/icons");
    bool ok = Save(Background(false), game + "/launcher/background.png") &&
              Save(Background(true), game + "/launcher/highlight.png");
    // After a failure, && skips the remaining pictures. "game" matches no name in Icon and gets
    // the ship of its last branch.
    for (const char* n : {"solarsystem", "mission", "briefing", "viewer", "converter", "game"})
        ok = ok && Save(Icon(n), game + "/modlaunch/icons/" + n + ".png");
    return ok ? 0 : 1;
}
