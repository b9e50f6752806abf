/*
 * Shows the registered teachers as a grid of tiles and carries out each tile's delete and list
 * buttons. Drawing is a full rebuild: drawTiles() reads the registry, has teacherTile() lay out
 * one widget per teacher and hands the set to grid_. It runs at construction, after a Teachers or
 * Students change and from showAgain(). teacherTile() connects nothing; drawTiles() finds the two
 * buttons by object name and binds them to remove() and extractTable(). Both turn exceptions into
 * a message on window_.
 */
#include "screens/teachers/teachers_page.h"

#include <QDir>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "classes/common/styles.h"
#include "classes/registry/management.h"
#include "classes/teachers/teachers.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/teachers/add_teacher_dialog.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icons.h"
#include "widgets/logo.h"
#include "widgets/palette.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// drawTiles() doubles this, so circularLogo() is asked for 110.
constexpr int kLogoRadius = 55;

// One teacher's tile: logo and delete, name, count lines, the list button.
QWidget* teacherTile(const Teacher& teacher, const QStringList& lines, const QPixmap& logo) {
  // Made without a parent, so whoever receives the returned tile has to take it over.
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("teacherTile ") + qs(teacher.name));
  tile->setAccessibleName(qs(teacher.name));
  tile->setAttribute(Qt::WA_StyledBackground);
  // Object names hold the teacher's name, so the style picks the tile by a
  // property; the frame rule must not reach the labels (also frames).
  tile->setProperty("teacherTile", true);
  tile->setStyleSheet(QStringLiteral("QFrame[teacherTile=\"true\"] { background: white; "
                                     "border: 2px solid %1; border-radius: 18px; }")
                          .arg(kBrand.name()));
  // The tile takes ownership of the effect; alpha 60 of 255 leaves the black about a quarter
  // opaque.
  auto* shadow = new QGraphicsDropShadowEffect(tile);
  shadow->setBlurRadius(10);
  shadow->setOffset(0, 3);
  shadow->setColor(QColor(0, 0, 0, 60));
  tile->setGraphicsEffect(shadow);

  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(14, 8, 14, 10);
  column->setSpacing(4);

  auto* top = new QHBoxLayout;
  auto* picture = new QLabel(tile);
  picture->setObjectName(QStringLiteral("teacherLogo"));
  picture->setAccessibleName(QStringLiteral("Logo"));
  picture->setPixmap(logo);
  picture->setFixedSize(logo.size());
  top->addWidget(picture);
  // Takes the spare width, which holds the logo and the delete button at opposite edges in either
  // layout direction.
  top->addStretch(1);
  auto* remove = new QPushButton(tile);
  remove->setObjectName(QStringLiteral("deleteTeacher"));
  remove->setAccessibleName(QStringLiteral("Delete"));
  remove->setAccessibleDescription(qs(teacher.name));  // which of the tiles' Delete
  remove->setToolTip(QStringLiteral("Delete"));
  remove->setIcon(binIcon());
  remove->setIconSize(QSize(24, 24));
  // The 22px border radius in the style below is half of 44, which makes the button a circle;
  // change the two together.
  remove->setFixedSize(44, 44);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 22px; }"
                                       "QPushButton:pressed { background: %2; }")
                            .arg(kRed.name(), kRed.darker(130).name()));
  top->addWidget(remove, 0, Qt::AlignTop);
  column->addLayout(top);

  auto* name = new QLabel(qs(teacher.name), tile);
  name->setObjectName(QStringLiteral("teacherTileName"));
  name->setStyleSheet(Styles().style(kBrand, true, 22).css());
  column->addWidget(name);

  // The count lines wrap; when a teacher teaches many stages they scroll.
  auto* scroll = new QScrollArea(tile);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the viewport's width, which gives the flow layout a width to wrap at;
  // no horizontal bar is offered instead.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The second selector goes through the viewport to the content widget, so both are white like
  // the tile.
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"
      "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
      "QScrollBar::handle:vertical { background: #c5c3e8; border-radius: 3px; min-height: 16px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
  auto* counts = new QWidget;
  counts->setObjectName(QStringLiteral("countLines"));
  auto* flow = new FlowLayout(counts, 10);
  for (const QString& line : lines) {
    auto* label = new QLabel(line, counts);
    label->setObjectName(QStringLiteral("countLine"));
    label->setStyleSheet(QStringLiteral("font-size: 16px; color: black;"));
    flow->addWidget(label);
  }
  // The scroll area becomes the owner of counts, which had no parent until here; its layout is
  // already set, as setWidget() needs.
  scroll->setWidget(counts);
  // The only row with a stretch, so spare height goes here and the list button stays at the bottom
  // even when there are no lines.
  column->addWidget(scroll, 1);

  auto* extract = new QPushButton(QStringLiteral("تنزيل الكشف"), tile);
  extract->setObjectName(QStringLiteral("extractTable"));
  extract->setAccessibleName(extract->text());
  extract->setCursor(Qt::PointingHandCursor);
  extract->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; "
                                        "font-size: 20px; border: none; border-radius: 10px; padding: 4px 18px; }"
                                        "QPushButton:pressed { background: %2; }")
                             .arg(kBrand.name(), kBrand.darker(130).name()));
  column->addWidget(extract);
  return tile;
}

}  // namespace

TeachersPage::TeachersPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  grid_ = new TileGrid(3, 1.3, this);
  grid_->setObjectName(QStringLiteral("teachersGrid"));
  column->addWidget(grid_);
  // The first drawing needs grid_, so it comes after the grid is made; later ones come from the
  // handler below.
  drawTiles();
  // A tile counts the teacher's students per stage.
  follow(Change::Teachers | Change::Students, [this] { drawTiles(); });
}

void TeachersPage::drawTiles() {
  std::vector<QWidget*> tiles;
  // Drawn once per pass and shared by the tiles; copying a QPixmap does not copy its pixels.
  const QPixmap logo = circularLogo(2 * kLogoRadius);
  const StudentNumbers numbers;
  for (const Teacher& teacher : registeredTeachers()) {
    QStringList lines;
    for (const std::string& line : numbers.lines(teacher)) lines << qs(line);
    QWidget* tile = teacherTile(teacher, lines, logo);
    // The name must match the one set in teacherTile(): findChild() gives null otherwise, and the
    // button would do nothing. The handler keeps its own copy of the teacher, as the loop's
    // reference is gone by the time of a click.
    connect(tile->findChild<QPushButton*>(QStringLiteral("deleteTeacher")), &QPushButton::clicked, this,
            [this, teacher] { remove(teacher); });
    connect(tile->findChild<QPushButton*>(QStringLiteral("extractTable")), &QPushButton::clicked, this,
            [this, teacher] { extractTable(teacher); });
    tiles.push_back(tile);
  }
  auto* add = new AddTile(qs(S::current().addTeacher()));
  connect(add, &QPushButton::clicked, this, [this] {
    openAddTeacherDialog(window_, state_, this);
  });
  // With no teachers the vector is empty and the add tile is passed alone.
  grid_->setTiles(std::move(tiles), add);
}

// Does not redraw by itself; the handler given to follow() does that when a Teachers change
// arrives.
void TeachersPage::remove(const Teacher& teacher) {
  try {
    deleteTeacher(teacher.name);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
}

void TeachersPage::extractTable(const Teacher& teacher) {
  try {
    // The folder is the process's working directory at the moment of the click. Handlers are tried
    // in order, so the DeskError one stands before the general one to add its detail.
    Management().extractStudentsTable(teacher, QDir::currentPath());
  } catch (const DeskError& e) {
    // The desk reads why: the file system's reason follows the message.
    QString text = QString::fromUtf8(e.what());
    // Message M with detail D reads "M (D)"; an empty detail adds no brackets.
    if (!e.detail().empty()) text += QStringLiteral(" (") + QString::fromStdString(e.detail()) + QLatin1Char(')');
    window_.showFailure(text);
    return;
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    return;
  }
  // Reached only on success, since both handlers return. The path is worked out from the name
  // rather than returned by extractStudentsTable(), so the two must agree on the file.
  window_.showDone(qs(attendanceListPath(teacher.name)));
}

}  // namespace ordavo
