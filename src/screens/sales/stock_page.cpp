/*
 * Shows the stored books or batches of codes as a grid of tiles and opens the dialogs that sell,
 * take back, edit, delete and add them. One page template serves both kinds, and a traits struct
 * per kind supplies the records, texts, dialog fields and service calls. A click leads from the
 * tile's key to the stored record, then to a dialog whose callback calls the service. The actions
 * do not redraw the tiles themselves: that comes from the change notice the page follows. Dialogs
 * write through pointers into the page's per-key entries or the desk state, so those must stay in
 * place while a dialog is open.
 */
#include "screens/sales/stock_page.h"

#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "classes/sales/sales.h"
#include "generated/l10n.h"
#include "screens/app/app_window.h"
#include "screens/app/desk_state.h"
#include "widgets/lazy_tile_grid.h"
#include "widgets/sale_card.h"
#include "widgets/tile_grid.h"
#include "widgets/ui_text.h"

namespace ordavo {

namespace {

// The first of a pair is the text the list shows and the second the value the dialog stores, so a
// stage can read differently from what is saved.
Choices choices(const std::vector<StageChoice>& stages) {
  Choices out;
  for (const StageChoice& c : stages) out.emplace_back(qs(c.shown), qs(c.value));
  return out;
}

// A teacher's name is both the text shown and the value stored, so the choice goes to the service
// as it is.
Choices teacherChoices() {
  Choices out;
  for (const std::string& name : teacherNames()) out.emplace_back(qs(name), qs(name));
  return out;
}

// The teacher an add dialog starts with: the first teacher stored, or "".
QString firstTeacher() {
  // The list is fetched once and held, so the empty test and front() look at the same names.
  const std::vector<std::string> names = teacherNames();
  return names.empty() ? QString() : qs(names.front());
}

// What a tile shows of a book or a batch: price, title, teacher, stage,
// `remainingLine`, the copies sold and `lastLines` (the date added, and a
// batch's serial).
template <class Item>
SaleCardView tileView(const Item& item, const QString& remainingLine, const QStringList& lastLines) {
  // Books and batches share the member names read here; what differs arrives ready-made in
  // `remainingLine` and `lastLines`. The key is the full record name while the title is what
  // titleOf makes of it, so lookups must go by the key.
  SaleCardView view;
  view.key = qs(item.name);
  view.title = qs(titleOf(item.name));
  view.teacher = qs(item.teacher.name);
  view.stage = qs(item.stage);
  view.price = qs(item.price);
  view.remainingLine = remainingLine;
  view.sold = qs(item.sold);
  view.lastLines = lastLines;
  // These two flags use the same tests as openSale and openReturn, so keep them in step: a record
  // with none remaining is not on sale, and one with none sold takes no returns.
  view.onSale = isNotZero(item.remaining);
  view.takesReturns = isNotZero(item.sold);
  return view;
}

// What differs between the two pages.
template <class Item>
struct Traits;

// Traits has no general definition, so a page for another kind of item does not compile until it
// gets a specialization with these same members.
template <>
struct Traits<Book> {
  static constexpr SaleIcon kSymbol = SaleIcon::OpenBook;
  static constexpr Change kChange = Change::Books;
  static std::vector<std::shared_ptr<const Book>> items() { return storedBooks(); }
  // "المتبقي : " and the count, then the date added.
  static SaleCardView view(const Book& b) {
    return tileView(b, qs(S::current().remaining()) + QStringLiteral(" : ") + qs(b.remaining), {qs(b.addedDate)});
  }
  static QString addText() { return qs(S::current().addBook()); }
  static BuyerDialogTexts buyerTexts() { return BuyerDialogTexts::catalogue(); }
  // The notify flag is unnamed because sellBook takes none, but the parameter has to stay:
  // StockPage::sell passes it for both kinds.
  static void sell(const std::string& key, const Student& buyer, bool) { Sales().sellBook(key, buyer); }
  static void takeBack(const std::string& key, const Student& s) { Sales().returnBook(key, s); }
  static Book edit(const std::string& key, const StockForm& f) { return Sales().editBook(key, f); }
  static void remove(const std::string& key) { Sales().deleteBook(key); }

  // The setup is filled by position, in the member order of StockDialogSetup. The fields point
  // straight into `st`, so typing changes the tile's entry at once. The last member, `submit`, is
  // left empty here and must be set before the dialog opens, as openEdit does.
  static StockDialogSetup editSetup(SaleCardState& st) {
    const S s = S::current();
    return {QStringLiteral("editBookDialog"),
            qs(s.editBook()),
            {{QStringLiteral("editTitle"), qs(s.bookTitle()), SaleIcon::OpenBook, &st.editTitle},
             {QStringLiteral("editPrice"), qs(s.bookPrice()), SaleIcon::Money, &st.editPrice},
             {QStringLiteral("editQuantity"), qs(s.bookQuantity()), SaleIcon::Numbers, &st.editQuantity}},
            qs(s.teacher()) + QStringLiteral(" :"),
            teacherChoices(),
            &st.editTeacher,
            qs(s.grades()) + QStringLiteral(" :"),
            choices(bookEditStages()),
            &st.editStage,
            QStringLiteral("saveEdit"),
            qs(s.save()),
            {}};
  }

  static StockDialogSetup addSetup(DeskState& state) {
    const S s = S::current();
    BooksState& b = state.books;
    // The first teacher is filled in once; a later opening keeps the choice made before. It also
    // guarantees that the optional holds a value, without which taking the address of its content
    // below would be undefined.
    if (!b.bookSelectedTeacher) b.bookSelectedTeacher = firstTeacher();
    Choices teachers = teacherChoices();
    // This entry goes before the teachers and carries an empty value, the same one firstTeacher
    // gives when no teacher is stored, so the list then has an item to show.
    teachers.insert(teachers.begin(), {QStringLiteral("Select Teacher"), QString()});
    return {QStringLiteral("addBookDialog"),
            qs(s.addBook()),
            {{QStringLiteral("bookTitle"), qs(s.bookTitle()), SaleIcon::OpenBook, &b.bookTitle},
             {QStringLiteral("bookPrice"), qs(s.bookPrice()), SaleIcon::Money, &b.bookPrice},
             {QStringLiteral("bookQuantity"), qs(s.bookQuantity()), SaleIcon::Numbers, &b.bookQuantity},
             {QStringLiteral("centerPercentage"), qs(s.centerPercentage()), SaleIcon::Numbers,
              &b.centerBookPercentage}},
            qs(s.teacher()),
            std::move(teachers),
            &*b.bookSelectedTeacher,
            qs(s.grades()),
            choices(newBookStages()),
            &b.newBookStage,
            QStringLiteral("addBook"),
            qs(s.add()),
            {}};
  }

  static void add(DeskState& state) {
    const BooksState& b = state.books;
    // The form is filled by position: title, price, quantity, center percentage, teacher, stage.
    // They are plain texts, so two swapped values would still compile.
    Sales().addBook({u8(b.bookTitle), u8(b.bookPrice), u8(b.bookQuantity), u8(b.centerBookPercentage),
                     u8(b.bookSelectedTeacher.value_or(QString())), u8(b.newBookStage)});
  }

  // Runs after a successful add. The percentage, teacher and stage stay as chosen, so several
  // books of one teacher can be entered in a row.
  static void clearAdd(DeskState& state) {
    state.books.bookPrice.clear();
    state.books.bookQuantity.clear();
    state.books.bookTitle.clear();
  }
};

// Mirrors the book's traits member for member. The differences are in the texts, many of them
// fixed English instead of translated, in the notify flag that sellCode does take, and in the add
// dialog, which has no percentage field.
template <>
struct Traits<OnlineCode> {
  static constexpr SaleIcon kSymbol = SaleIcon::CodeSymbol;
  static constexpr Change kChange = Change::Codes;
  static std::vector<std::shared_ptr<const OnlineCode>> items() { return storedCodes(); }
  // "Remaining : " and the count, then the date added and "Serial : " with
  // the batch's serial.
  static SaleCardView view(const OnlineCode& c) {
    return tileView(c, QStringLiteral("Remaining : ") + qs(c.remaining),
                    {qs(c.addedDate), QStringLiteral("Serial : ") + qs(c.serial)});
  }
  static QString addText() { return qs(S::current().addCode()); }
  static BuyerDialogTexts buyerTexts() { return BuyerDialogTexts::literal(); }
  static void sell(const std::string& key, const Student& buyer, bool notify) {
    Sales().sellCode(key, buyer, notify);
  }
  static void takeBack(const std::string& key, const Student& s) { Sales().returnCode(key, s); }
  static OnlineCode edit(const std::string& key, const StockForm& f) { return Sales().editCode(key, f); }
  static void remove(const std::string& key) { Sales().deleteCode(key); }

  static StockDialogSetup editSetup(SaleCardState& st) {
    return {QStringLiteral("editCodeDialog"),
            QStringLiteral("Edit Code"),
            {{QStringLiteral("editTitle"), QStringLiteral("Code Title"), SaleIcon::BlurredDots, &st.editTitle},
             {QStringLiteral("editPrice"), QStringLiteral("Code Price"), SaleIcon::Money, &st.editPrice},
             {QStringLiteral("editQuantity"), QStringLiteral("Code Quantity"), SaleIcon::Numbers, &st.editQuantity}},
            QStringLiteral("Teacher :"),
            teacherChoices(),
            &st.editTeacher,
            QStringLiteral("Grades :"),
            choices(codeEditStages()),
            &st.editStage,
            QStringLiteral("saveEdit"),
            QStringLiteral("Save"),
            {}};
  }

  static StockDialogSetup addSetup(DeskState& state) {
    const S s = S::current();
    CodesState& c = state.codes;
    // As with books, the optional must hold a value before its content's address is taken. No
    // "Select Teacher" entry is added here, so with no teachers stored the list is empty and shows
    // no choice.
    if (!c.codeSelectedTeacher) c.codeSelectedTeacher = firstTeacher();
    return {QStringLiteral("addCodeDialog"),
            QStringLiteral("Add Code"),
            {{QStringLiteral("codeTitle"), QStringLiteral("Code Title"), SaleIcon::BlurredDots, &c.codeTitle},
             {QStringLiteral("codePrice"), QStringLiteral("Code Price"), SaleIcon::Money, &c.codePrice},
             {QStringLiteral("codeQuantity"), QStringLiteral("Code Quantity"), SaleIcon::Numbers, &c.codeQuantity}},
            qs(s.teacher()),
            teacherChoices(),
            &*c.codeSelectedTeacher,
            qs(s.grades()),
            choices(newCodeStages()),
            &c.newCodeStage,
            QStringLiteral("addCode"),
            QStringLiteral("Add"),
            {}};
  }

  static void add(DeskState& state) {
    const CodesState& c = state.codes;
    // The fourth position is the one a new book fills with the center percentage; the code dialog
    // has no such field, yet the place must be kept so that teacher and stage land in theirs.
    Sales().addCode({u8(c.codeTitle), u8(c.codePrice), u8(c.codeQuantity), "",
                     u8(c.codeSelectedTeacher.value_or(QString())), u8(c.newCodeStage)});
  }

  static void clearAdd(DeskState& state) {
    state.codes.codePrice.clear();
    state.codes.codeQuantity.clear();
    state.codes.codeTitle.clear();
  }
};

}  // namespace

// The grid gets two callbacks: the first makes a card and wires its buttons, the second fills a
// card with the record at an index. Nothing about a record is known when a card is made, so the
// buttons cannot be tied to one there.
template <class Item>
StockPage<Item>::StockPage(AppWindow& window, DeskState& state, QWidget* parent) : Page(window, state, parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  grid_ = new LazyTileGrid(
      3, 1.0,
      [this](QWidget* parent) -> QWidget* {
        auto* card = new SaleCard(Traits<Item>::kSymbol, parent);
        // Read at the moment of the click, so the action goes to the record the card shows then.
        // The key comes back as a copy of its own and stays intact if the card is given another
        // record during the action.
        const auto key = [card] { return u8(card->key()); };
        connect(card, &SaleCard::sellClicked, this, [this, key] { openSale(key()); });
        connect(card, &SaleCard::returnClicked, this, [this, key] { openReturn(key()); });
        connect(card, &SaleCard::editClicked, this, [this, key] { openEdit(key()); });
        connect(card, &SaleCard::deleteClicked, this, [this, key] { remove(key()); });
        return card;
      },
      [this](QWidget* tile, int index) {
        // The index counts into `items_`, so that list and the grid's count must change together,
        // as drawTiles does.
        static_cast<SaleCard*>(tile)->showView(Traits<Item>::view(*items_[static_cast<std::size_t>(index)]));
      },
      this);
  grid_->setObjectName(QStringLiteral("stockGrid"));
  auto* add = new AddTile(Traits<Item>::addText());
  add->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #3f51b5; font-weight: bold; "
                                    "font-size: 35px; border: 2px solid #3f51b5; border-radius: 18px; }"
                                    "QPushButton:hover, QPushButton:focus { background: #e8eaf6; }"
                                    "QPushButton:pressed { background: #c5cae9; }"));
  connect(add, &QPushButton::clicked, this, [this] { openAdd(); });
  grid_->setAddTile(add);
  column_->addWidget(grid_, 1);
  // The first draw is made by hand; the line after it has later changes of this kind of record
  // repeat it.
  drawTiles();
  follow(Traits<Item>::kChange, [this] { drawTiles(); });
}

template <class Item>
void StockPage<Item>::drawTiles() {
  // The records must be replaced before the count is set, because the grid's fill callback reads
  // `items_`; with the old list still in place it could show old records or reach past the end.
  items_ = Traits<Item>::items();
  grid_->setCount(static_cast<int>(items_.size()));
}

template <class Item>
SaleCard* StockPage<Item>::cardAt(int index) const {
  // The cast relies on the constructor's first callback, which makes a SaleCard for every record
  // tile. A null tile stays null through it.
  return static_cast<SaleCard*>(grid_->tileAt(index));
}

template <class Item>
QString StockPage<Item>::itemLine(const Item& item) {
  return qs(titleOf(item.name)) + QStringLiteral("  -  ") + qs(item.teacher.name) + QStringLiteral("  -  ") +
         qs(item.stage);
}

template <class Item>
std::shared_ptr<const Item> StockPage<Item>::find(const std::string& key) const {
  // Searches the records as last drawn. The shared pointer returned keeps the record alive even if
  // a redraw replaces `items_` while the caller still uses it.
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i->name == key; });
  return it == items_.end() ? nullptr : *it;
}

// Makes the entry on first use, then returns a reference into the map. Adding other entries to a
// std::map does not move this one, so dialogs can keep pointers into it; erasing the entry ends
// them.
template <class Item>
SaleCardState& StockPage<Item>::cardState(const std::shared_ptr<const Item>& item) {
  SaleCardState& st = cards_[item->name];
  // Compares addresses, not contents. Because `editSource` holds the old record alive, a new
  // record cannot turn up at the same address and pass for it. While the record is the same
  // object, unsaved typing is kept.
  if (st.editSource != item) {
    // The edit fields start from the record as stored now.
    st.editSource = item;
    st.editTitle = qs(titleOf(item->name));
    st.editPrice = qs(item->price);
    st.editQuantity = qs(item->quantity);
    st.editTeacher = qs(item->teacher.name);
    st.editStage = qs(item->stage);
  }
  return st;
}

template <class Item>
BuyerPick StockPage<Item>::pickFor(const std::shared_ptr<const Item>& item) {
  // The category, text, matches and selection belong to this tile alone, while the index is shared
  // through the desk state.
  BuyerPick pick = cardState(item).pick();
  pick.index = &state_.search.index;  // the desk's copy of what a lookup compares
  return pick;
}

// The bool becomes the answer of the dialog's callback. Only exceptions derived from
// std::exception are turned into a message; anything else passes through.
template <class Item>
template <class Op>
bool StockPage<Item>::attempt(Op op) {
  bool done = true;
  try {
    op();
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
    done = false;
  }
  return done;
}

template <class Item>
bool StockPage<Item>::sell(const std::string& key, const Student& buyer, bool notify) {
  return attempt([&] { Traits<Item>::sell(key, buyer, notify); });
}

template <class Item>
bool StockPage<Item>::takeBack(const std::string& key, const Student& student) {
  return attempt([&] { Traits<Item>::takeBack(key, student); });
}

// Does nothing when the record is gone or has none left. The callback keeps the key and not the
// record, so the service works on what is stored when the sale is confirmed, not on the counts
// from when the dialog opened.
template <class Item>
void StockPage<Item>::openSale(const std::string& key) {
  const auto item = find(key);
  if (!item || !isNotZero(item->remaining)) return;
  openBuyerDialog(window_, {QStringLiteral("sellDialog"), Traits<Item>::buyerTexts(), itemLine(*item),
                            pickFor(item), true,
                            [this, key](const Student& buyer) { return sell(key, buyer, true); }});
}

// The same path as a sale, but the guard looks at the copies sold: with 0 sold there is nothing to
// take back and no dialog opens.
template <class Item>
void StockPage<Item>::openReturn(const std::string& key) {
  const auto item = find(key);
  if (!item || !isNotZero(item->sold)) return;
  openBuyerDialog(window_, {QStringLiteral("returnDialog"), Traits<Item>::buyerTexts(), itemLine(*item),
                            pickFor(item), false,
                            [this, key](const Student& student) { return takeBack(key, student); }});
}

template <class Item>
void StockPage<Item>::openEdit(const std::string& key) {
  const auto item = find(key);
  if (!item) return;
  SaleCardState& st = cardState(item);
  StockDialogSetup setup = Traits<Item>::editSetup(st);
  // Captures `st` by reference, which holds across a rename: extracting a map node and inserting
  // it again keeps the entry at its address. The service call comes first, so a refusal throws
  // before the map is touched and the typed values remain for another try.
  setup.submit = [this, key, &st] {
    try {
      const Item edited = Traits<Item>::edit(
          key, {u8(st.editTitle), u8(st.editPrice), u8(st.editQuantity), "", u8(st.editTeacher), u8(st.editStage)});
      // The tile's dialogs go with the record to its new key; the edit
      // fields start again from what is now stored.
      auto node = cards_.extract(key);
      node.key() = edited.name;
      // An empty source equals no stored record, so the next cardState call fills the edit fields
      // again.
      node.mapped().editSource.reset();
      cards_.insert(std::move(node));
    } catch (const std::exception& e) {
      window_.showFailure(QString::fromUtf8(e.what()));
      return false;
    }
    return true;
  };
  openStockDialog(window_, std::move(setup));
}

template <class Item>
void StockPage<Item>::openAdd() {
  StockDialogSetup setup = Traits<Item>::addSetup(state_);
  // The typed values are cleared only after the service has accepted them; a refusal returns
  // before that and leaves the dialog filled in.
  setup.submit = [this] {
    try {
      Traits<Item>::add(state_);
    } catch (const std::exception& e) {
      window_.showFailure(QString::fromUtf8(e.what()));
      return false;
    }
    Traits<Item>::clearAdd(state_);
    // Records take the indexes 0 to count - 1, so the count itself is the place after them, where
    // the add tile stands: with 7 records that is index 7.
    grid_->ensureVisible(grid_->count());
    return true;
  };
  openStockDialog(window_, std::move(setup));
}

template <class Item>
void StockPage<Item>::remove(const std::string& key) {
  try {
    Traits<Item>::remove(key);
  } catch (const std::exception& e) {
    window_.showFailure(QString::fromUtf8(e.what()));
  }
  // Otherwise a record stored later under the same key would take over this one's buyer category,
  // search text and selected student. Erasing a key that has no entry does nothing.
  cards_.erase(key);
}

// The member definitions are in this file, and the header declares both instances extern, so these
// two lines produce the code other files link to. A further kind needs a line here and one in the
// header.
template class StockPage<Book>;
template class StockPage<OnlineCode>;

}  // namespace ordavo
