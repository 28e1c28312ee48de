#include "ui/tools/ResourceArtwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {
const QColor kShadow(128, 128, 128);
const QColor kOutline(40, 40, 40);
const QColor kYellow(255, 214, 64);
const QColor kYellowDark(204, 153, 0);
const QColor kGreen(64, 192, 64);
const QColor kGreenDark(0, 128, 0);
const QColor kCyan(64, 208, 224);
const QColor kCyanDark(0, 128, 144);
const QColor kDriveGrey(168, 168, 168);

QFont PixelFont(int pixelSize, bool bold) {
  QFont font("DejaVu Sans");
  // A size in pixels, not points, keeps the text the same height whatever the screen resolution.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// A small drive: a box with a slot and a green light, inside rect.
void DrawDrive(QPainter& p, const QRectF& rect) {
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kDriveGrey);
  // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside rect.
  p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  // The slot scales with the box: for a height of 14 from y = 10 it lies at 10 + 6.3 = 16.3. The
  // light below keeps a fixed size.
  const double slotY = rect.top() + rect.height() * 0.45;
  p.setPen(QPen(kShadow, 1));
  p.drawLine(QPointF(rect.left() + 2, slotY), QPointF(rect.right() - 4, slotY));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 200, 0));
  p.drawRect(QRectF(rect.right() - 3, rect.bottom() - 3, 2, 1.5));
}

// A folder in rect: closed (tab and body) or open (the front flap tilted forward).
void DrawFolder(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& edge, bool open) {
  const double w = rect.width();
  const double h = rect.height();
  const double x = rect.left();
  const double y = rect.top();
  p.setPen(QPen(edge, 1));
  // The back is a little darker than the front, so the two parts stay apart in one colour.
  p.setBrush(fill.darker(115));
  QPolygonF back;
  // The top edge rises by two pixels between 40 and 50 percent of the width: at a width of 16,
  // from x = 6.4 to x = 8.
  back << QPointF(x + 0.5, y + 2.5) << QPointF(x + w * 0.4, y + 2.5) << QPointF(x + w * 0.5, y + 0.5)
       << QPointF(x + w - 1.5, y + 0.5) << QPointF(x + w - 1.5, y + h - 0.5) << QPointF(x + 0.5, y + h - 0.5);
  p.drawPolygon(back);
  p.setBrush(fill);
  if (open) {
    QPolygonF flap;
    // The flap's lower corners lie two and three pixels further left than its upper ones, which
    // makes it lean.
    flap << QPointF(x + 2.5, y + h * 0.42) << QPointF(x + w - 0.5, y + h * 0.42)
         << QPointF(x + w - 3.5, y + h - 0.5) << QPointF(x + 0.5, y + h - 0.5);
    p.drawPolygon(flap);
  } else {
    p.drawRect(QRectF(x + 0.5, y + 3.5, w - 2, h - 4));
  }
}

// A document page with a folded corner and lines of text.
void DrawPage(QPainter& p, const QRectF& rect) {
  const double x = rect.left();
  const double y = rect.top();
  const double w = rect.width();
  const double h = rect.height();
  QPolygonF page;
  // The top right corner is cut by four pixels; the two lines drawn afterwards close the fold.
  page << QPointF(x + 0.5, y + 0.5) << QPointF(x + w - 4.5, y + 0.5) << QPointF(x + w - 0.5, y + 4.5)
       << QPointF(x + w - 0.5, y + h - 0.5) << QPointF(x + 0.5, y + h - 0.5);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.drawLine(QPointF(x + w - 4.5, y + 0.5), QPointF(x + w - 4.5, y + 4.5));
  p.drawLine(QPointF(x + w - 4.5, y + 4.5), QPointF(x + w - 0.5, y + 4.5));
  p.setPen(QPen(QColor(0, 0, 160), 1));
  // The text starts below the fold and stops before the bottom edge: a page 13 high from y = 0
  // gets lines at 6.5, 8.5 and 10.5.
  for (double line = y + 6.5; line < y + h - 1; line += 2) p.drawLine(QPointF(x + 2, line), QPointF(x + w - 3, line));
}

// The program's sign: a folder with a green arrow bringing a page back up.
void DrawProgramSign(QPainter& p, const QRectF& rect) {
  // The coordinates below are on a grid of 32 by 32, and the width alone sets the scale, so rect
  // should be square. An icon of 32 pixels gives a scale of 1.
  const double s = rect.width() / 32.0;
  p.save();
  p.translate(rect.topLeft());
  p.scale(s, s);
  // Later shapes cover earlier ones: the page stands in front of the folder, and the arrow in
  // front of both.
  DrawFolder(p, QRectF(1, 12, 28, 19), kYellow, kYellowDark, false);
  DrawPage(p, QRectF(13, 3, 12, 16));
  QPainterPath arrow;
  arrow.moveTo(6, 22);
  arrow.lineTo(6, 12);
  arrow.lineTo(2, 12);
  arrow.lineTo(9, 3);
  arrow.lineTo(16, 12);
  arrow.lineTo(12, 12);
  arrow.lineTo(12, 22);
  arrow.closeSubpath();
  p.setPen(QPen(kGreenDark, 1));
  p.setBrush(kGreen);
  p.drawPath(arrow);
  p.restore();
}

QImage TransparentImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it must be filled before anything is drawn on it.
  image.fill(Qt::transparent);
  return image;
}
}  // namespace

QImage ResourceArtwork::ToolbarStrip(int scale) {
  QImage strip(kToolbarImageWidth * kToolbarImageCount * scale, kToolbarImageHeight * scale, QImage::Format_RGB32);
  strip.fill(ButtonFace());
  QPainter p(&strip);
  p.scale(scale, scale);
  // Without smoothing every pixel is either the button face or part of the picture.
  p.setRenderHint(QPainter::TextAntialiasing, false);
  QFont word = PixelFont(10, true);
  word.setStretch(QFont::Condensed);  // the word must fit its 40 pixels
  p.setFont(word);
  p.setPen(QColor(0, 96, 0));
  p.drawText(QRect(0, 0, kToolbarImageWidth, kToolbarImageHeight), Qt::AlignCenter, "Recover");
  p.setFont(PixelFont(10, true));
  for (int letter = 0; letter < 26; ++letter) {
    const int left = (letter + 1) * kToolbarImageWidth;
    DrawDrive(p, QRectF(left + 2, 3, 15, 9));
    p.setPen(Qt::black);
    const QString name = QString(QChar('A' + letter)) + ':';
    p.drawText(QRect(left + 18, 0, kToolbarImageWidth - 18, kToolbarImageHeight), Qt::AlignVCenter | Qt::AlignLeft,
               name);
  }
  return strip;
}

QImage ResourceArtwork::EntryStrip() {
  QImage strip(kEntryImageWidth * kEntryImageCount, kEntryImageHeight, QImage::Format_RGB32);
  strip.fill(MaskColour());
  QPainter p(&strip);
  const auto cell = [](int index) {
    return QRectF(index * kEntryImageWidth, 0, kEntryImageWidth, kEntryImageHeight);
  };
  // Anti-aliasing would blend edges with magenta, so the mask would leave a pink fringe.
  p.setRenderHint(QPainter::Antialiasing, false);
  // The cell number is the image's index in the strip, so it must not change. Yellow has its open
  // folder at 0 and its closed one at 3, while green and cyan have closed before open, at 4 and 5
  // and at 6 and 7.
  DrawFolder(p, cell(0).adjusted(0, 1, 0, 0), kYellow, kYellowDark, true);
  DrawDrive(p, cell(1).adjusted(0, 3, -1, -1));
  DrawPage(p, cell(2).adjusted(2, 0, -3, 0));
  DrawFolder(p, cell(3).adjusted(0, 1, 0, 0), kYellow, kYellowDark, false);
  DrawFolder(p, cell(4).adjusted(0, 1, 0, 0), kGreen, kGreenDark, false);
  DrawFolder(p, cell(5).adjusted(0, 1, 0, 0), kGreen, kGreenDark, true);
  DrawFolder(p, cell(6).adjusted(0, 1, 0, 0), kCyan, kCyanDark, false);
  DrawFolder(p, cell(7).adjusted(0, 1, 0, 0), kCyan, kCyanDark, true);
  // Image 8 stays empty: all mask colour.
  return strip;
}

QImage ResourceArtwork::SplashPicture() {
  QImage picture(kSplashWidth, kSplashHeight, QImage::Format_RGB888);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QLinearGradient sky(0, 0, 0, kSplashHeight);
  sky.setColorAt(0, QColor(0, 40, 110));
  sky.setColorAt(1, QColor(0, 120, 160));
  // The gradient covers the whole picture, which matters because its pixels are undefined until
  // now.
  p.fillRect(picture.rect(), sky);
  // A floppy-like volume with pages rising out of it.
  p.setPen(QPen(QColor(20, 20, 20), 2));
  p.setBrush(QColor(70, 70, 80));
  // The body is centred: 84 + 72 / 2 = 120, half the width of 240. The two parts drawn on it share
  // that centre.
  p.drawRoundedRect(QRectF(84, 92, 72, 72), 4, 4);
  p.setBrush(QColor(200, 200, 210));
  p.drawRect(QRectF(100, 92, 40, 22));
  p.setBrush(QColor(240, 240, 240));
  p.drawRect(QRectF(96, 132, 48, 32));
  // The pages come out at (60, 54), (104, 36) and (148, 34); the extra -8 lifts the middle one.
  // Their lower edges, at 82, 64 and 62, stay above the volume's top at 92.
  for (int i = 0; i < 3; ++i) DrawPage(p, QRectF(60 + i * 44, 54 - i * 10 + (i == 1 ? -8 : 0), 22, 28));
  p.setPen(Qt::white);
  p.setFont(PixelFont(26, true));
  // The title's box reaches down to y = 42, past the tops of two pages, so it is drawn after them.
  p.drawText(QRect(0, 6, kSplashWidth, 36), Qt::AlignHCenter | Qt::AlignVCenter, "Salvexa Vantro");
  p.setFont(PixelFont(11, false));
  p.setPen(QColor(220, 235, 255));
  p.drawText(QRect(0, 170, kSplashWidth, 24), Qt::AlignHCenter | Qt::AlignVCenter,
             "Undelete for FAT12, FAT16 and FAT32");
  return picture;
}

QImage ResourceArtwork::ProgramIcon() {
  QImage icon = TransparentImage(kIconSize, kIconSize);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawProgramSign(p, QRectF(0, 0, kIconSize, kIconSize));
  return icon;
}

QImage ResourceArtwork::DriveIcon() {
  QImage icon = TransparentImage(kIconSize, kIconSize);
  QPainter p(&icon);
  // The drive is 28 wide in an icon of 32, which leaves two transparent pixels on either side.
  DrawDrive(p, QRectF(2, 10, 28, 14));
  return icon;
}

QImage ResourceArtwork::FolderIcon() {
  QImage icon = TransparentImage(kIconSize, kIconSize);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing, true);
  // It has the same side margins as the drive icon, but is 22 high to make room for the tab.
  DrawFolder(p, QRectF(2, 6, 28, 22), kYellow, kYellowDark, false);
  return icon;
}
