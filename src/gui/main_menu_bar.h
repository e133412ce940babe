#pragma once
// The program's one menu bar: five menus of named items, found and bound by name,
// never by caption. Captions change with the language; check marks with the
// bank-variant and export-date choices; nothing else changes after it is built.
#include <QMenuBar>
#include <QStringList>

class QAction;
class QMenu;

namespace tallymar::gui {

class MainMenuBar : public QMenuBar {
  Q_OBJECT
 public:
  explicit MainMenuBar(QWidget* parent = nullptr);

  // The item (or a menu's or submenu's own action) of that name anywhere in the
  // bar; nullptr for an unknown name.
  QAction* item(const QString& name) const;
  // The item reached by its chain of names from the bar: a menu, then a submenu,
  // then an item; nullptr when a name is not among the children.
  QAction* find(const QStringList& path) const;
  // The names of the command items (not menus, submenus or separators), in menu order.
  QStringList commandNames() const;
  // The text an item is given to show `caption` as it stands: an "&" in it is shown,
  // not taken as the mark of a letter that Alt would reach.
  static QString shownAsIs(const QString& caption);

 private:
  void Untitled0();
  void Untitled1();
  void Untitled2();
  void Untitled3();
  void Untitled4();
  QMenu* addNamedMenu(const QString& name, const QString& caption);
  QMenu* addNamedSubmenu(const QStringList& parentPath, const QString& name, const QString& caption);
  QAction* addNamedItem(const QStringList& parentPath, const QString& name, const QString& caption,
                        bool checkable = false);
  QAction* addSeparatorItem(const QStringList& parentPath, const QString& name);
  QMenu* menuAt(const QStringList& path) const;
};

}  // namespace tallymar::gui
