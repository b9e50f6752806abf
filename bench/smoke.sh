#!/usr/bin/env bash
# Generates a small folder and runs the benchmark once on it: the benchmark
# must keep working, whatever its figures.
set -euo pipefail
bench="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$bench" generate "$tmp/data" --scale small
"$bench" run "$tmp/data" --runs 1 --scratch "$tmp" > "$tmp/out.json"
python3 - "$tmp/out.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for key in ("open_ms", "open_ratio_to_crc_floor", "open_ratio_to_sqlite", "put_p50_us",
            "put_nosync_p50_us", "compact_100k_ms", "rss_ratio_to_disk_bytes",
            "all_students_rows_ms", "search_keystroke_ms", "open_ratio_to_crc_floor_window",
            "history_student_ms", "history_date_ms", "open_years5_ms",
            "open_ratio_years5_to_large", "rss_years5_bytes", "history_student_years5_ms",
            "export_students_ms", "backup_ms", "backup_ratio_to_cp", "restore_ratio_to_cp",
            "backup_daily_written_bytes", "backup_year_ratio_to_data", "export_students_ratio_to_openpyxl", "pdf_ms",
            "rss_after_close_day_years5_bytes", "rss_close_day_ratio_years5",
            "attend_ms", "end_session_ms", "action_syncs_attend", "action_syncs_end_session",
            "attend_idle_p90_ms", "attend_scrub_p90_ms", "attend_scrub_p90_ratio_to_idle",
            "dashboard_ms"):
    assert key in d, key
assert d["close_day_years5_closed"], d
assert d["attend_scrub_rounds"] > 0, d
assert d["dashboard_days"] == 30 and d["dashboard_hours"] >= 12, d
assert d["history_student_entries"] > 0 and d["history_date_entries"] > 0, d
assert d["history_student_years5_entries"] > d["history_student_entries"], d
print("benchmark ran:", {k: d[k] for k in ("open_ms", "open_ratio_to_crc_floor", "rss_ratio_to_disk_bytes",
                                          "open_ratio_years5_to_large")})
PY
