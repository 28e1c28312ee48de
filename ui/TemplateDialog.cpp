/*
 * Builds a dialog from a stored template: the constructor loads it, derives the unit scale from
 * its font, fixes the window size, then creates and places the controls as child widgets.
 * MakeControl picks the Qt widget by the control's type text, and the constructor files it under
 * its id for Control to find. When the template does not load, the dialog stays empty and Control
 * returns null for every id.
 */
#include "ui/TemplateDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <qdrawutil.h>

#include "ui/CommandIds.h"
#include "ui/PictureControl.h"
#include "ui/ResourceImages.h"

namespace {
constexpr int kIconPixels = 32;
}

CTemplateDialog::CTemplateDialog(uint32_t templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {
  const std::optional<DialogTemplate> dialog = DialogTemplate::Load(templateId);
  if (!dialog) return;
  Qt::WindowFlags flags = Qt::Dialog;
  if (!dialog->hasCaption()) flags |= Qt::FramelessWindowHint;
  // This replaces all the window flags, so a derived class must add its own after this constructor
  // has run, as CSplashDlg does.
  setWindowFlags(flags);
  m_bBorder = dialog->hasBorder();
  setFont(dialog->Font());
  m_units = DialogUnits::FromFont(dialog->Font());
  setFixedSize(m_units.ToPixels(dialog->units()));
  for (const ControlTemplate& control : dialog->controls()) {
    QWidget* widget = MakeControl(control);
    if (widget == nullptr) continue;
    const QRect rect = m_units.ToPixels(control.units);
    // Icons and bitmaps keep their real size, as the template asks.
    if (control.type == "icon" || control.type == "bitmap") {
      // Only the top left corner comes from the template; adjustSize takes the size from the
      // widget.
      widget->move(rect.topLeft());
      widget->adjustSize();
    } else {
      widget->setGeometry(rect);
    }
    // A control with a negative id is shown but cannot be looked up. The map does not own the
    // widgets; the dialog does, as their parent.
    if (control.id >= 0) m_controls[control.id] = widget;
  }
}

QWidget* CTemplateDialog::MakeControl(const ControlTemplate& control) {
  if (control.type == "text") {
    auto* label = new QLabel(this);
    // Otherwise QLabel would guess the format and could render text with tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(control.text);
    label->setAccessibleName(control.text);
    return label;
  }
  if (control.type == "button") {
    auto* button = new QPushButton(control.text, this);
    button->setDefault(control.isDefault);
    button->setAutoDefault(control.isDefault);
    // The '&' marks the shortcut letter, so "&OK" is announced as "OK".
    button->setAccessibleName(QString(control.text).remove('&'));
    if (control.id == IDOK_BUTTON) connect(button, &QPushButton::clicked, this, &QDialog::accept);
    return button;
  }
  if (control.type == "edit") {
    auto* edit = new QLineEdit(this);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    // A read-only edit sits on the dialog's own background, as the old controls did.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
  }
  if (control.type == "progress") {
    auto* bar = new QProgressBar(this);
    bar->setTextVisible(false);
    bar->setAccessibleName(control.text);
    return bar;
  }
  if (control.type == "icon" || control.type == "bitmap") {
    auto* picture = new CPictureControl(control.type == "icon"
                                            ? ResourceImages::Icon(control.resource).pixmap(kIconPixels, kIconPixels)
                                            : ResourceImages::Bitmap(control.resource),
                                        this);
    picture->setAccessibleName(control.type == "icon" ? "Program icon" : "Picture");
    return picture;
  }
  return nullptr;
}

QWidget* CTemplateDialog::Control(int id) const {
  const auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second;
}

void CTemplateDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (!m_bBorder) return;
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
}
