// What the Books and the Online Codes pages share: the grid of tiles (one
// per record of the books or onlinecodes box, in box order, 3 per row,
// square cells, then the add tile), and what each tile's buttons open: the
// sale and return dialogs, the edit dialog and the delete. The work itself is
// the Sales service's; the page shows its result or its refusal in red.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/records.h"
#include "screens/app/desk_state.h"
#include "screens/app/page.h"
#include "screens/sales/buyer_dialog.h"
#include "screens/sales/stock_dialog.h"

class QVBoxLayout;

namespace ordavo {

class LazyTileGrid;
class SaleCard;

// A tile's sale, return and edit dialogs, kept as long as the tile.
struct SaleCardState {
  QString category = QStringLiteral("Center Student");
  QString text;
  std::vector<StudentRef> found;
  Student selected = emptyStudent();
  // The record the edit fields were filled from. When the stored record has
  // changed since (a sale, a return, an edit), they are filled again, so an
  // edit never writes back a count that is no longer true.
  std::shared_ptr<const void> editSource;
  QString editTitle;
  QString editPrice;
  QString editQuantity;
  QString editTeacher;
  QString editStage;

  BuyerPick pick() { return {&category, &text, &found, &selected}; }
};

template <class Item>
class StockPage : public Page {
 public:
  StockPage(AppWindow& window, DeskState& state, QWidget* parent = nullptr);

  void showAgain() override { drawTiles(); }

  LazyTileGrid* grid() const { return grid_; }
  // The tile of record `index` while it is in view, else nullptr.
  SaleCard* cardAt(int index) const;
  const std::vector<std::shared_ptr<const Item>>& items() const { return items_; }

 protected:
  // Sells one to `buyer`, with the parent's message unless `notify` is
  // false. A refusal shows in red; true when sold.
  bool sell(const std::string& key, const Student& buyer, bool notify);
  // Title, teacher and stage: which record a dialog works on.
  static QString itemLine(const Item& item);

  QVBoxLayout* column_;

 private:
  std::shared_ptr<const Item> find(const std::string& key) const;
  SaleCardState& cardState(const std::shared_ptr<const Item>& item);
  BuyerPick pickFor(const std::shared_ptr<const Item>& item);
  void openSale(const std::string& key);
  void openReturn(const std::string& key);
  void openEdit(const std::string& key);
  void openAdd();
  void remove(const std::string& key);
  bool takeBack(const std::string& key, const Student& student);
  // Draws the tiles of the records as stored: the page's first draw, and
  // again whenever the service tells of a change to them.
  void drawTiles();
  // Runs a sale or a return: a refusal shows in red. True when it went
  // through.
  template <class Op>
  bool attempt(Op op);

  LazyTileGrid* grid_;
  std::vector<std::shared_ptr<const Item>> items_;
  std::map<std::string, SaleCardState> cards_;  // each record's dialogs, by key
};

extern template class StockPage<Book>;
extern template class StockPage<OnlineCode>;

}  // namespace ordavo
