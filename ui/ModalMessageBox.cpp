/*
 * Prepares message text for display and builds the modal box around it; Show runs that box until
 * it is closed.
 */
#include "ui/ModalMessageBox.h"

#include <QStringList>

#include "platform/TextEscape.h"
#include "ui/CommandIds.h"
#include "ui/StringTable.h"

QString ModalMessageBox::DisplayText(const std::string& text) {
  // Splitting first keeps line feeds away from the escaping. "a\nb" gives two lines, "a\n" gives
  // "a" and an empty line, so a final line feed survives, and empty text gives one empty line.
  QStringList lines;
  size_t start = 0;
  while (true) {
    const size_t lineFeed = text.find('\n', start);
    const std::string line = text.substr(start, lineFeed == std::string::npos ? std::string::npos : lineFeed - start);
    lines.append(QString::fromStdString(EscapeControlCharacters(line)));
    if (lineFeed == std::string::npos) break;
    start = lineFeed + 1;
  }
  return lines.join('\n');
}

std::unique_ptr<QMessageBox> ModalMessageBox::Make(QWidget* parent, const std::string& text, MessageIcon icon) {
  auto box = std::make_unique<QMessageBox>(parent);
  box->setWindowTitle(StringTable::Program().Text(IDS_APP_TITLE));
  box->setTextFormat(Qt::PlainText);
  box->setText(DisplayText(text));
  box->setIcon(icon == MessageIcon::kInformation ? QMessageBox::Information : QMessageBox::Warning);
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setWindowModality(Qt::ApplicationModal);
  box->setAccessibleName(box->windowTitle());
  return box;
}

void ModalMessageBox::Show(QWidget* parent, const std::string& text, MessageIcon icon) {
  // Deleted on return, so closed boxes do not pile up under the parent.
  const std::unique_ptr<QMessageBox> box = Make(parent, text, icon);
  box->exec();
}
