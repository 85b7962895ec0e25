#!/usr/bin/env bash
# Runs every benchmark and prints one table. A benchmark named Topic/orvane stands beside each other
# Topic/... of the same run. Times are the best CPU time of three. Where valgrind is installed, a
# second table counts the instructions of some of the same work, which unlike a time does not
# depend on what else the machine is doing.
set -euo pipefail
cd "$(dirname "$0")/../build/release"

for program in bin/*_benchmark; do
  "$program" --benchmark_repetitions=3 --benchmark_min_time=0.3 --benchmark_color=false \
    --benchmark_counters_tabular=false 2>/dev/null
done | awk '
  function shown(ns) {
    return ns >= 1e6 ? sprintf("%.2f ms", ns / 1e6) : \
           ns >= 1e3 ? sprintf("%.2f us", ns / 1e3) : sprintf("%.1f ns", ns)
  }
  BEGIN { scale["ns"] = 1; scale["us"] = 1e3; scale["ms"] = 1e6; scale["s"] = 1e9 }
  /ERROR OCCURRED/ { print; failed = 1; next }
  ($5 in scale) && $1 !~ /_(mean|median|stddev|cv)$/ {
    split($1, part, "/")
    topic = part[1]; who = part[2]; ns = $4 * scale[$5]
    if (!(topic in known)) { known[topic]; topics[++count] = topic }
    if (!((topic, who) in best) && who != "orvane") peers[topic] = peers[topic] " " who
    if (!((topic, who) in best) || ns < best[topic, who]) best[topic, who] = ns
    notes[topic, who] = ""
    for (i = 7; i <= NF; ++i) notes[topic, who] = notes[topic, who] " " $i
  }
  END {
    row = "%-30s %10s   %-18s %10s %6s  %s\n"
    printf row, "", "Orvane", "beside", "", "ratio", ""
    for (t = 1; t <= count; ++t) {
      topic = topics[t]; ours = best[topic, "orvane"]; note = notes[topic, "orvane"]
      if (split(peers[topic], list, " ") == 0) printf row, topic, shown(ours), "", "", "", note
      for (p = 1; p in list; ++p) {
        theirs = best[topic, list[p]]; other = notes[topic, list[p]]
        printf row, topic, shown(ours), list[p], shown(theirs), sprintf("%.2f", ours / theirs),
               note (other == "" ? "" : " |" other)
      }
    }
    exit failed
  }'

command -v valgrind >/dev/null && [[ -x bin/instruction_counts ]] || exit 0
echo
bin/instruction_counts | awk 'NR > 1 && $1 !~ /\/none$/ { print $1 }' | while read -r work; do
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*Measured*' \
    bin/instruction_counts "$work" 2>&1 | awk '/Collected :/ { print $NF }')
  echo "$work $count"
done | awk '
  {
    split($1, part, "/"); topic = part[1]; who = part[2]
    if (!(topic in known)) { known[topic]; topics[++count] = topic }
    if (who != "orvane") peers[topic] = peers[topic] " " who
    counted[topic, who] = $2
  }
  END {
    row = "%-30s %10s   %-18s %10s %6s\n"
    printf row, "instructions, 30 s", "Orvane", "beside", "", "ratio"
    for (t = 1; t <= count; ++t) {
      topic = topics[t]; ours = counted[topic, "orvane"]
      split(peers[topic], list, " ")
      for (p = 1; p in list; ++p) {
        theirs = counted[topic, list[p]]
        printf row, topic, sprintf("%.1f M", ours / 1e6), list[p], sprintf("%.1f M", theirs / 1e6),
               sprintf("%.2f", ours / theirs)
      }
    }
  }'
