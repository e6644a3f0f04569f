#include "gui/named_choice.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QString>

namespace tessary {
namespace {

class NamedChoice : public QAccessibleWidget {
 public:
  explicit NamedChoice(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && !box()->accessibleName().isEmpty())
      return box()->accessibleName();
    if (kind == QAccessible::Name || kind == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(kind);
  }
  // The list of entries, as the toolkit's own interface has it.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == box()->view() ? 0 : -1;
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* named_choice(const QString& class_name, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  // Asked while the list is being made, before its name is set: the name is read when needed.
  if (!box || class_name != "QComboBox" || box->isEditable()) return nullptr;
  return new NamedChoice(box);
}

}  // namespace

void name_choices_by_their_labels() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(named_choice);
}

}  // namespace tessary
