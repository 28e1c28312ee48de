/*
 * Builds the modal About box from its dialog template and gives it an accessible name made from
 * the title string.
 */
#include "ui/AboutDialog.h"

#include "ui/CommandIds.h"
#include "ui/StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(IDD_ABOUTBOX, parent) {
  setModal(true);
  setAccessibleName("About " + StringTable::Program().Text(IDS_APP_TITLE));
}
