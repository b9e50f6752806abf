#!/usr/bin/env python3
"""The roll-up workbook as openpyxl reads it.

Runs rollup_sample (which starts a throwaway PostgreSQL cluster, pushes two
branches' days and runs `ordavo-central report` in the desk's language and
in English) and checks what an owner's spreadsheet gets: amounts and counts
as number cells with their formats, dates as date cells, every column as
wide as its widest cell shows, the header row frozen over a filter, the
sheets right to left in Arabic only, and the charts' series naming, taking
their categories from and drawing the cells of the tables beside them.

Usage: rollup_workbook_test.py ROLLUP_SAMPLE
Exits 77 (skipped) without the PostgreSQL server programs or openpyxl.
"""

import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from collections import defaultdict

SKIP = 77


def reexec_with_openpyxl():
    """openpyxl may live only in the system's python3."""
    try:
        import openpyxl  # noqa: F401
        return
    except ImportError:
        pass
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
        if subprocess.run([system, "-c", "import openpyxl"], capture_output=True).returncode == 0:
            os.execv(system, [system] + sys.argv)
    print("Skipped: openpyxl is not installed")
    sys.exit(SKIP)


reexec_with_openpyxl()
import openpyxl  # noqa: E402
from openpyxl.utils import get_column_letter, range_boundaries  # noqa: E402

SAMPLE = None
SAMPLE_OUT = None
DATA_SHEETS = ["Days", "Teachers", "Months", "Missing Days"]
AMOUNT, COUNT, DATE, MONTH = "#,##0.00", "#,##0", "yyyy-mm-dd", "yyyy-mm"
# A drawer's count: an amount, or the text "not counted" (its difference
# then an empty cell).
COUNTED, DIFFERENCE = "counted", "difference"
# What each data sheet's columns hold (None: text).
COLUMNS = {
    "Days": [None, DATE, AMOUNT, COUNT, COUNT, COUNT, COUNT, COUNT, COUNTED, DIFFERENCE],
    "Teachers": [None, COUNT, COUNT, AMOUNT, COUNT, COUNT, AMOUNT],
    "Months": [None, MONTH, COUNT, AMOUNT, COUNT, COUNT, COUNT, COUNT],
    "Missing Days": [None, DATE],
}


def shown(cell):
    """The text a cell shows under its number format (near enough)."""
    v = cell.value
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m" if cell.number_format == MONTH else "%Y-%m-%d")
    if isinstance(v, (int, float)):
        return format(v, ",.2f") if cell.number_format == AMOUNT else format(v, ",.0f")
    return "" if v is None else str(v)


def cells_of(wb, ref):
    """The cells a chart reference such as Charts!$B$53:$B$62 names."""
    sheet, _, area = ref.rpartition("!")
    ws = wb[sheet.strip("'").replace("''", "'")]
    min_col, min_row, max_col, max_row = range_boundaries(area.replace("$", ""))
    return [ws.cell(row=r, column=c) for r in range(min_row, max_row + 1) for c in range(min_col, max_col + 1)]


def ref_of(data_source):
    ref = data_source.numRef or data_source.strRef
    return ref.f


class RollupWorkbook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = openpyxl.load_workbook(SAMPLE_OUT["desk"])
        cls.english = openpyxl.load_workbook(SAMPLE_OUT["en"])
        cls.days = SAMPLE_OUT["days"]

    def test_the_sheets(self):
        for wb in (self.desk, self.english):
            self.assertEqual(wb.sheetnames, DATA_SHEETS + ["Charts"])

    def test_cells_are_typed_and_formatted(self):
        for name, kinds in COLUMNS.items():
            ws = self.desk[name]
            rows = list(ws.iter_rows(min_row=2))
            self.assertTrue(rows, name)
            for row in rows:
                for cell, kind in zip(row, kinds):
                    where = f"{name}!{cell.coordinate}"
                    if kind == COUNTED and cell.value == "not counted":
                        continue
                    if kind == DIFFERENCE and cell.value is None:
                        continue
                    if kind in (COUNTED, DIFFERENCE):
                        kind = AMOUNT
                    if kind is None:
                        self.assertEqual(cell.data_type, "s", where)
                    elif kind in (DATE, MONTH):
                        self.assertTrue(cell.is_date, where)
                        self.assertIsInstance(cell.value, datetime.datetime, where)
                        self.assertEqual(cell.number_format, kind, where)
                    else:
                        self.assertEqual(cell.data_type, "n", where)
                        self.assertIsInstance(cell.value, (int, float), where)
                        self.assertEqual(cell.number_format, kind, where)
            # The header is text, unformatted.
            for cell in next(ws.iter_rows(max_row=1)):
                self.assertEqual((cell.data_type, cell.number_format), ("s", "General"), cell.coordinate)

    def test_values_are_the_days_pushed(self):
        days = self.desk["Days"]
        got = [(r[0].value, r[1].value.date().isoformat(), r[2].value) for r in days.iter_rows(min_row=2)]
        want = sorted((d["branch"], d["date"], d["total"]) for d in self.days)
        self.assertEqual(got, want)
        months = defaultdict(float)
        for d in self.days:
            months[(d["branch"], d["date"][:7] + "-01")] += d["total"]
        got = {(r[0].value, r[1].value.date().isoformat()): r[3].value for r in self.desk["Months"].iter_rows(min_row=2)}
        self.assertEqual(got.keys(), months.keys())
        for k, v in months.items():
            self.assertAlmostEqual(got[k], v, places=6, msg=str(k))
        missing = [(r[0].value, r[1].value.date()) for r in self.desk["Missing Days"].iter_rows(min_row=2)]
        self.assertIn(("North", datetime.date(2026, 3, 2)), missing)
        self.assertNotIn(("South", datetime.date(2026, 3, 2)), missing)

    def test_the_cash_counts_are_the_days_pushed(self):
        rows = {(r[0].value, r[1].value.date().isoformat()): r for r in self.desk["Days"].iter_rows(min_row=2)}
        for d in self.days:
            row = rows[(d["branch"], d["date"])]
            if "difference" in d:
                self.assertAlmostEqual(row[8].value, d["total"] + d["difference"], places=6)
                self.assertAlmostEqual(row[9].value, d["difference"], places=6)
            else:
                self.assertEqual(row[8].value, "not counted")
                self.assertIsNone(row[9].value)

    def test_a_sum_adds_the_amounts(self):
        # What the owner's SUM sees: numbers, not text that sums to 0.
        earnings = [r[2].value for r in self.desk["Days"].iter_rows(min_row=2)]
        self.assertAlmostEqual(sum(earnings), sum(d["total"] for d in self.days), places=6)

    def test_columns_fit_what_they_show(self):
        for wb in (self.desk, self.english):
            for ws in wb.worksheets:
                widest = defaultdict(int)
                for row in ws.iter_rows():
                    for cell in row:
                        # A header's filter button takes about three characters.
                        extra = 3 if cell.row == 1 and ws.title != "Charts" else 0
                        widest[cell.column] = max(widest[cell.column], len(shown(cell)) + extra)
                for col, n in widest.items():
                    letter = get_column_letter(col)
                    where = f"{ws.title}!{letter}"
                    # Set by the workbook (openpyxl makes up a default on a lookup).
                    self.assertIn(letter, ws.column_dimensions, where)
                    width = ws.column_dimensions[letter].width
                    self.assertGreaterEqual(width, n + 1, where)
                    self.assertLessEqual(width, max(n, 6) + 4, where)
        # Dates whole: a date column is at least its ten characters.
        self.assertGreaterEqual(self.desk["Days"].column_dimensions["B"].width, 11)

    def test_header_frozen_over_a_filter(self):
        for wb in (self.desk, self.english):
            for name in DATA_SHEETS:
                ws = wb[name]
                self.assertEqual(ws.freeze_panes, "A2", name)
                last = get_column_letter(len(COLUMNS[name]))
                self.assertEqual(ws.auto_filter.ref, f"A1:{last}{ws.max_row}", name)
            self.assertIsNone(wb["Charts"].freeze_panes)

    def test_right_to_left_in_arabic_only(self):
        # The desk runs in Arabic: by default every sheet reads right to left.
        for ws in self.desk.worksheets:
            self.assertTrue(ws.sheet_view.rightToLeft, ws.title)
        for ws in self.english.worksheets:
            self.assertFalse(ws.sheet_view.rightToLeft, ws.title)

    def chart_series(self, wb, chart):
        """Each series as (name, categories, values) read from the cells it names."""
        out = []
        for s in chart.series:
            name = cells_of(wb, s.tx.strRef.f)
            self.assertEqual(len(name), 1)
            cats = cells_of(wb, ref_of(s.cat))
            vals = cells_of(wb, ref_of(s.val))
            self.assertEqual(len(cats), len(vals))
            # The categories and values are one column each, side by side rows.
            self.assertEqual([c.row for c in cats], [v.row for v in vals])
            self.assertEqual(name[0].row, vals[0].row - 1, "the name heads its column")
            self.assertEqual(name[0].column, vals[0].column)
            out.append((name[0].value, [c.value for c in cats], [v.value for v in vals]))
        return out

    def test_charts_draw_the_days_months_and_top_teachers(self):
        for wb in (self.desk, self.english):
            charts = wb["Charts"]._charts
            self.assertEqual([type(c).__name__ for c in charts], ["LineChart", "BarChart", "BarChart", "BarChart"])
            self.assertEqual([getattr(c, "barDir", None) for c in charts[1:]], ["col", "col", "bar"])

            per_day = self.chart_series(wb, charts[0])
            self.assertEqual([s[0] for s in per_day], ["North", "South"])
            dates = sorted({d["date"] for d in self.days})
            for branch, cats, vals in per_day:
                self.assertEqual([c.date().isoformat() for c in cats], dates, branch)
                pushed = {d["date"]: d["total"] for d in self.days if d["branch"] == branch}
                # A day the branch did not send is an empty cell: a gap.
                self.assertEqual(vals, [pushed.get(d) for d in dates], branch)

            # The drawer's difference on the days a branch counted it.
            differences = self.chart_series(wb, charts[1])
            self.assertEqual([s[0] for s in differences], ["North"])
            (_, cats, vals), = differences
            counted = {d["date"]: d["difference"] for d in self.days if "difference" in d}
            self.assertEqual(dict(zip((c.date().isoformat() for c in cats), vals)), counted)

            per_month = self.chart_series(wb, charts[2])
            self.assertEqual([s[0] for s in per_month], ["North", "South"])
            for branch, cats, vals in per_month:
                self.assertEqual([c.date().isoformat() for c in cats], ["2026-02-01", "2026-03-01"])
                want = [sum(d["total"] for d in self.days if d["branch"] == branch and d["date"][:7] == m)
                        for m in ("2026-02", "2026-03")]
                for got, w in zip(vals, want):
                    self.assertAlmostEqual(got, w, places=6)

            teachers = {r[0].value: r[6].value for r in wb["Teachers"].iter_rows(min_row=2)}
            (name, cats, vals), = self.chart_series(wb, charts[3])
            self.assertEqual(name, "Center Share")
            ranked = sorted(teachers.items(), key=lambda t: -t[1])[:10]
            self.assertEqual(list(zip(cats, vals)), ranked)
            self.assertEqual(cats[0], "Teacher 03")
            self.assertIn("مستر سامي", cats)
            self.assertNotIn("Teacher 01", cats)

    def test_date_axes_and_the_printed_sheet(self):
        for wb in (self.desk, self.english):
            ws = wb["Charts"]
            # A date axis says its format itself: not every spreadsheet takes it from the cells.
            def code(axis):
                return axis.number_format.formatCode if axis.number_format else "General"
            self.assertEqual([code(c.x_axis) for c in ws._charts], [DATE, DATE, MONTH, "General"])
            # The values axis shows thousands grouped, the bar chart's too.
            self.assertEqual([code(c.y_axis) for c in ws._charts], [COUNT] * 4)
            # Printed landscape, one page wide, as many pages tall as it takes.
            self.assertEqual(ws.page_setup.orientation, "landscape")
            self.assertTrue(ws.sheet_properties.pageSetUpPr.fitToPage)
            self.assertIn(ws.page_setup.fitToWidth, (None, 1))  # left out, it is 1
            self.assertEqual(ws.page_setup.fitToHeight, 0)

    def test_charts_sit_above_their_tables(self):
        ws = self.desk["Charts"]
        tops = [c.anchor._from.row for c in ws._charts]
        self.assertEqual(tops, sorted(tops))
        first_table_row = min(cells_of(self.desk, c.series[0].tx.strRef.f)[0].row for c in ws._charts)
        for a, b in zip(tops, tops[1:]):
            self.assertGreaterEqual(b - a, 16, "charts do not overlap")
        # A chart is 320 pixels, 16 rows of 20: the last ends above the tables.
        self.assertLessEqual(tops[-1] + 16, first_table_row - 1)
        # Their tables' cells are typed as the data sheets' are.
        day_table = cells_of(self.desk, ref_of(ws._charts[0].series[0].cat))
        self.assertTrue(all(c.is_date and c.number_format == DATE for c in day_table))
        month_table = cells_of(self.desk, ref_of(ws._charts[2].series[0].cat))
        self.assertTrue(all(c.is_date and c.number_format == MONTH for c in month_table))


def main():
    global SAMPLE, SAMPLE_OUT
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    SAMPLE = sys.argv[1]
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as folder:
        run = subprocess.run([SAMPLE, folder], capture_output=True, text=True, timeout=240)
        if run.returncode == SKIP:
            print(run.stdout.strip())
            return SKIP
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        SAMPLE_OUT = json.loads(run.stdout.strip().splitlines()[-1])
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
        return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
