#include "ui/RecoveryProgressDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CommandIds.h"
#include "ui/StringTable.h"

namespace {
constexpr int kBarSteps = 1000;
constexpr int kLeastWidth = 360;
}  // namespace

RecoveryProgressDialog::RecoveryProgressDialog(int files, uint64_t bytes, QWidget* parent)
    : QDialog(parent), m_nFiles(files), m_nBytes(bytes) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("Recovering - " + StringTable::Program().Text(IDS_APP_TITLE));
  setAccessibleName("Recovery progress");
  setWindowModality(Qt::ApplicationModal);
  auto* column = new QVBoxLayout(this);
  m_pFiles = new QLabel(this);
  m_pFiles->setTextFormat(Qt::PlainText);
  m_pFiles->setAccessibleName("Files and bytes recovered");
  m_pCurrent = new QLabel(this);
  m_pCurrent->setTextFormat(Qt::PlainText);
  m_pCurrent->setAccessibleName("File being recovered");
  m_pCurrent->setMinimumWidth(kLeastWidth);
  m_pBar = new QProgressBar(this);
  m_pBar->setRange(0, kBarSteps);
  m_pBar->setAccessibleName("Bytes recovered");
  m_pCancel = new QPushButton("Cancel", this);
  m_pCancel->setAccessibleName("Cancel the recovery");
  m_pCancel->setAutoDefault(false);
  connect(m_pCancel, &QPushButton::clicked, this, &RecoveryProgressDialog::reject);
  column->addWidget(m_pFiles);
  column->addWidget(m_pCurrent);
  column->addWidget(m_pBar);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(m_pCancel);
  column->addLayout(buttons);
  ShowCounts();
}

void RecoveryProgressDialog::StartFile(const QString& name) { m_pCurrent->setText("Recovering: " + name); }

void RecoveryProgressDialog::FileDone(uint64_t bytes) {
  ++m_nFilesDone;
  m_nBytesDone += bytes;
  ShowCounts();
}

void RecoveryProgressDialog::ShowCounts() {
  const QLocale locale;
  m_pFiles->setText(QString("%1 of %2 files, %3 of %4")
                        .arg(m_nFilesDone)
                        .arg(m_nFiles)
                        .arg(locale.formattedDataSize(static_cast<qint64>(m_nBytesDone), 2, QLocale::DataSizeTraditionalFormat))
                        .arg(locale.formattedDataSize(static_cast<qint64>(m_nBytes), 2, QLocale::DataSizeTraditionalFormat)));
  const double share = m_nBytes == 0 ? (m_nFiles == 0 ? 1.0 : static_cast<double>(m_nFilesDone) / m_nFiles)
                                     : static_cast<double>(m_nBytesDone) / static_cast<double>(m_nBytes);
  m_pBar->setValue(static_cast<int>(share * kBarSteps));
}

void RecoveryProgressDialog::reject() {
  // The file being copied is finished; the run then begins no other.
  if (m_bCancelled) return;
  m_bCancelled = true;
  m_pCancel->setEnabled(false);
  m_pCancel->setText("Stopping...");
  emit cancelRequested();
}
