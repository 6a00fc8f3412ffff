// Draws the warning (60 x 54) and error (57 x 57) pictures of the message window,
// sized for 144 pixels per inch. Shapes only, no text, so the output does not
// depend on the fonts of the machine.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <string>

namespace {

// The pen is 3.0 wide and reaches 1.5 past the path, so the corners at 2.5 and 57.5 paint out to
// 1.0 and 59.0 and stay inside the 60 pixel width. Moving a corner outwards or widening the pen
// uses up that margin.
QImage Warning() {
    QImage img(60, 54, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath triangle;
    triangle.moveTo(30.0, 2.5);
    triangle.lineTo(57.5, 51.0);
    triangle.lineTo(2.5, 51.0);
    triangle.closeSubpath();
    QLinearGradient fill(0, 0, 0, 54);
    fill.setColorAt(0.0, QColor(255, 224, 90));
    fill.setColorAt(1.0, QColor(245, 184, 30));
    QPen edge(QColor(176, 120, 10), 3.0);
    // A sharp mitred tip would rise about 3.0 above the apex at 2.5 and be cut off by the image
    // edge; the round join rises only 1.5.
    edge.setJoinStyle(Qt::RoundJoin);
    p.setPen(edge);
    p.setBrush(fill);
    p.drawPath(triangle);

    // Without this the bar and the dot would also get the 3.0 wide edge of the triangle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 32, 20));
    QPainterPath bar;
    bar.moveTo(26.5, 17.0);
    bar.lineTo(33.5, 17.0);
    bar.lineTo(32.0, 37.0);
    bar.lineTo(28.0, 37.0);
    bar.closeSubpath();
    p.drawPath(bar);
    // Spans 39.9 to 47.1 vertically, which leaves a gap of 2.9 below the bar.
    p.drawEllipse(QPointF(30.0, 43.5), 3.6, 3.6);
    return img;
}

QImage Error() {
    QImage img(57, 57, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Centred up and left of the disc for a highlight; the far rim lies about 37.2 away, so it
    // gets the full end colour.
    QRadialGradient fill(QPointF(22.0, 20.0), 36.0);
    fill.setColorAt(0.0, QColor(240, 90, 80));
    fill.setColorAt(1.0, QColor(190, 24, 24));
    p.setPen(QPen(QColor(140, 16, 16), 2.0));
    p.setBrush(fill);
    // Radius 26.5 plus half the pen gives 27.5, so the disc covers 1.0 to 56.0 of the 57 pixels.
    p.drawEllipse(QPointF(28.5, 28.5), 26.5, 26.5);

    QPen cross(Qt::white, 6.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(cross);
    p.drawLine(QPointF(19.0, 19.0), QPointF(38.0, 38.0));
    p.drawLine(QPointF(38.0, 19.0), QPointF(19.0, 38.0));
    return img;
}

// The folder must exist already, since saving does not create it. Written paths go to stdout and
// failures to stderr.
bool Save(const QImage& img, const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    if (!img.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // A failed first picture ends the run with 1, and the second is not attempted.
    return Save(Warning(), dir, "warning.png") && Save(Error(), dir, "error.png") ? 0 : 1;
}
