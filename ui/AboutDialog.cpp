#include "ui/AboutDialog.h"

#include <QLabel>

#include "ui/CommandIds.h"
#include "ui/StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(IDD_ABOUTBOX, parent) {
  setModal(true);
  // A title bar to move it by and close it with, as every dialog of the desktop has.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("About " + StringTable::Program().Text(IDS_APP_TITLE));
  // The version --version prints, from the same project version, not the template's.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->text().contains(" Version ")) {
      label->setText(StringTable::Program().Text(IDS_APP_TITLE) + " Version " SV_VERSION);
      label->setAccessibleName(label->text());
      label->adjustSize();
    }
  }
  setAccessibleName("About " + StringTable::Program().Text(IDS_APP_TITLE));
}
