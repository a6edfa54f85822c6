#include "core/every_row.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>

namespace bistabil_core {

RowSelection::RowSelection() {
    settled.set();
    rule.set();
    settled_from.set();
    first_ones.set();
    last_ones.set();
    first_walls.set();
    last_walls.set();
}

bool RowSelection::Keeps(const RunMeasures& run) const {
    const auto at = [](int value) { return static_cast<std::size_t>(value & 127); };
    return !none && settled[static_cast<std::size_t>(run.settled)] &&
           rule[at(run.rule_broken_at)] &&
           settled_from[at(run.settled == Settled::kNo ? 127 : run.settled_from)] &&
           first_ones[at(run.first_ones)] && last_ones[at(run.last_ones)] &&
           first_walls[at(run.first_walls)] && last_walls[at(run.last_walls)];
}

namespace {

// A row that has a block (two equal neighbours) is a ring of units, each a block of two or
// more cells of one colour and the stretch of alternating cells after it, up to the next
// block. The stretch's first cell differs from its block; of length L it ends in the other
// colour's block when L is even, else in its own colour's. Each generation eats a cell from
// either end of it, so it is gone after ceil(L / 2): the row settles then, its latest stretch
// deciding. At the end an even stretch is half each colour with a wall between, an odd one
// its blocks' colour. The measures that a count tracks, each a sum over the units:
enum Measure { kFirstOnes, kLastOnes, kFirstWalls, kLastWalls, kReached, kMeasures };

struct Added {
    int cells = 0;
    int colour = 0;  // of the next block, after a stretch
    std::array<int, kMeasures> to{};
};

Added Block(int colour, int cells) {
    Added added;
    added.cells = cells;
    added.colour = colour;
    added.to[kFirstOnes] = cells * colour;
    added.to[kLastOnes] = cells * colour;
    return added;
}

// The stretch of `cells` after a block of `colour`; kReached counts the stretches that take
// `latest` generations to go.
Added Stretch(int colour, int cells, int latest) {
    const bool even = cells % 2 == 0;
    Added added;
    added.cells = cells;
    added.colour = even ? 1 - colour : colour;
    // Its cells from the other colour on: ceil(L / 2) of them that other colour.
    added.to[kFirstOnes] = colour == 0 ? (cells + 1) / 2 : cells / 2;
    added.to[kLastOnes] = even ? cells / 2 : cells * colour;
    added.to[kFirstWalls] = cells + 1;
    added.to[kLastWalls] = even ? 1 : 0;
    added.to[kReached] = (cells + 1) / 2 == latest ? 1 : 0;
    return added;
}

// A measure that a count tracks: its values 0 to size - 1, the last of them standing for
// itself and every larger one, which a selection keeps alike.
struct Tracked {
    Measure measure;
    int size;
    // The least and the most of the values kept at the end: as a measure only grows, a row
    // beyond them, or too far below to reach them in the cells left, is no longer counted.
    int low = 0;
    int high = 127;
    // The values kept, where the count may take every value from which only kept ones can
    // be reached as one: a measure that only the selection names.
    const std::bitset<128>* kept = nullptr;
};

// The value of a measure from which only kept values can be reached, whatever follows.
constexpr int kSafe = -1;

int MostAt(Measure measure, int cells) {
    switch (measure) {
        case kLastWalls:
            return cells / 2;  // a unit has two cells or more
        case kReached:
            return 1;
        default:
            return cells;
    }
}

using Values = std::array<int, kMeasures>;  // by the place of the measure in the tracked

// The rows of `width` cells with a block whose stretches all go within `latest` generations,
// counted by the tracked measures: over their lengths, unit after unit, from the one that
// holds cell 0. Rotations have the same measures, so that unit's first block starts at cell
// 0 and counts once for each cell of the unit.
//
// A length keeps only the values from which a kept row can still be reached: at most the
// measure's most so far and the highest kept, at least the lowest kept less the most the
// cells left can add. A block grows a cell at a time and a stretch two, so each length takes
// its blocks and stretches from running sums over the lengths before it, not one by one.
class Units {
  public:
    // A counted state of some length: where among that length's, what it holds, and its
    // rows.
    struct Entry {
        std::size_t index;
        int colour;
        Values values;
        unsigned long long rows;
    };
    using Entries = std::vector<Entry>;

    // The counts of every length, kept between counts so that each does not ask the system
    // for its memory again.
    struct Counted {
        // The sum being built, of one length: its rows by state where their stamp is `now`,
        // and the states it has touched.
        std::vector<unsigned long long> sum;
        std::vector<Values> values;
        std::vector<unsigned> stamp;
        unsigned now = 0;
        std::vector<std::size_t> touched;
        // The states that hold rows: of each length before a block (whose colour they hold)
        // and after one (the same), the unit that holds cell 0 alone, and of the running
        // sums' last lengths. Where a row is traced, each length's in the order of their
        // index.
        std::vector<std::vector<Entry>> boundaries;
        std::vector<std::vector<Entry>> mids;
        std::vector<std::vector<Entry>> firsts;
        std::array<std::vector<Entry>, 2> blocks;
        std::array<std::array<std::vector<Entry>, 3>, 2> runs;
    };
    using Scratch = std::array<Counted, 2>;

    // The rows whose first block is of colour `first_only`, where it is 0 or 1.
    Units(int width, int latest, std::vector<Tracked> tracked, bool keep_all, Scratch& scratch,
          int first_only = -1)
        : width_(width),
          latest_(latest),
          tracked_(std::move(tracked)),
          keep_all_(keep_all),
          first_only_(first_only),
          counted_(scratch) {
        for (const Tracked& t : tracked_) {
            if (t.measure == kReached) reached_ = true;
        }
        std::size_t offset = 0;
        for (int cells = 0; cells <= width_; ++cells) {
            Layout layout;
            layout.offset = offset;
            std::size_t states = 2;
            const int left = width_ - cells;
            for (std::size_t d = 0; d < tracked_.size(); ++d) {
                const Tracked& t = tracked_[d];
                // What the cells left can add at most, from any state of this length: a
                // cell adds one, the next stretch a wall more than its cells, and each unit
                // of two cells or more one wall at the end.
                int most = left;
                if (t.measure == kFirstWalls) most = left + 1;
                if (t.measure == kLastWalls) most = left / 2 + 1;
                if (t.measure == kReached) most = 1;
                layout.low[d] = std::max(0, t.low - most);
                layout.high[d] = std::min({t.size - 1, MostAt(t.measure, cells), t.high});
                layout.stride[d] = states;
                layout.size[d] = std::max(0, layout.high[d] - layout.low[d] + 1);
                if (t.kept != nullptr) {
                    // The same `most` from every state of a length, so that a stretch grown
                    // pair by pair is safe where the same stretch taken at once is.
                    const int top = t.size - 1;
                    const int last = MostAt(t.measure, width_);
                    auto& safe = layout.safe[d];
                    safe.assign(static_cast<std::size_t>(t.size), 0);
                    for (int v = 0; v <= top; ++v) {
                        bool all = true;
                        for (int u = v; all && u <= (v == top ? last : std::min(v + most, last));
                             ++u) {
                            all = (*t.kept)[static_cast<std::size_t>(u)];
                        }
                        safe[static_cast<std::size_t>(v)] = all ? 1 : 0;
                    }
                    layout.merged[d] = 1;
                    ++layout.size[d];  // the safe values first
                }
                states *= static_cast<std::size_t>(layout.size[d]);
            }
            layout.states = states;
            layouts_.push_back(layout);
            offset += states;
            most_states_ = std::max(most_states_, states);
        }
        const Layout& end = layouts_[static_cast<std::size_t>(width_)];
        ends_.assign(end.states / 2, 0);
        for (int first = 0; first < 2; ++first) {
            if (first_only_ >= 0 && first != first_only_) continue;
            Counted& counted = counted_[CountedOf(first)];
            counted.sum.resize(most_states_);
            counted.values.resize(most_states_);
            counted.stamp.assign(most_states_, 0);
            counted.now = 1;
            for (const Entry& entry : Run(first, counted)) {
                ends_[entry.index / 2] += static_cast<long long>(entry.rows);
            }
        }
    }

    // The rows by the tracked values at full width, ordered as End() reads them.
    const std::vector<long long>& Ends() const { return ends_; }

    // The value of the tracked measure `d` in `end`, of Ends(): kSafe for any value kept.
    int ValueAt(std::size_t end, std::size_t d) const {
        const Layout& at = layouts_[static_cast<std::size_t>(width_)];
        return ValueOf(
            at, d,
            static_cast<int>((2 * end) / at.stride[d] % static_cast<std::size_t>(at.size[d])));
    }

    // Some row that ends in `end`, of Ends(), counted there; its blocks and stretches from
    // cell 0. Needs keep_all.
    std::vector<unsigned char> RowEndingIn(std::size_t end) const {
        for (int first = 0; first < 2; ++first) {
            if (first_only_ >= 0 && first != first_only_) continue;
            const Counted& counted = counted_[CountedOf(first)];
            const std::size_t state = 2 * end + static_cast<std::size_t>(first);
            if (!HoldsAt(counted.boundaries, width_, state)) continue;
            return Trace(first, counted, state);
        }
        return {};
    }

  private:
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    using Adds = std::array<int, kMeasures>;

    // Tracing a row needs the count of each first colour; the ends alone, one at a time.
    std::size_t CountedOf(int first) const {
        return keep_all_ && first_only_ < 0 ? static_cast<std::size_t>(first) : 0;
    }

    struct Layout {
        std::size_t offset = 0;
        std::size_t states = 0;
        std::array<std::size_t, kMeasures> stride{};
        std::array<int, kMeasures> size{};
        Values low{};
        Values high{};
        std::array<int, kMeasures> merged{};            // 1 where the safe values are one
        std::array<std::vector<char>, kMeasures> safe;  // by value, where merged
    };

    // The place of `value` of measure `d` among those of a length, or -1 where no kept row
    // can follow.
    static int Digit(const Layout& at, std::size_t d, int value) {
        if (value == kSafe) return 0;
        if (at.merged[d] != 0 && at.safe[d][static_cast<std::size_t>(value)] != 0) return 0;
        if (value < at.low[d] || value > at.high[d]) return -1;
        return value - at.low[d] + at.merged[d];
    }
    static int ValueOf(const Layout& at, std::size_t d, int digit) {
        return at.merged[d] != 0 && digit == 0 ? kSafe : at.low[d] + digit - at.merged[d];
    }

    // Where `values` are counted at `cells`, among every length's, or kNowhere where no kept
    // row can follow them.
    std::size_t Index(int cells, int colour, const Values& values) const {
        const Layout& at = layouts_[static_cast<std::size_t>(cells)];
        std::size_t index = at.offset + static_cast<std::size_t>(colour);
        for (std::size_t d = 0; d < tracked_.size(); ++d) {
            const int digit = Digit(at, d, values[d]);
            if (digit < 0) return kNowhere;
            index += at.stride[d] * static_cast<std::size_t>(digit);
        }
        return index;
    }
    // Index(cells, colour, values plus `adds`), saturated, in one pass, among the states of
    // `cells` alone.
    std::size_t Target(int cells, int colour, const Values& values, const Adds& adds,
                       Values& next) const {
        const Layout& at = layouts_[static_cast<std::size_t>(cells)];
        std::size_t index = static_cast<std::size_t>(colour);
        for (std::size_t d = 0; d < tracked_.size(); ++d) {
            const int value = values[d] == kSafe ? kSafe
                                                 : std::min(values[d] + adds[tracked_[d].measure],
                                                            tracked_[d].size - 1);
            const int digit = Digit(at, d, value);
            if (digit < 0) return kNowhere;
            index += at.stride[d] * static_cast<std::size_t>(digit);
            next[d] = digit == 0 && at.merged[d] != 0 ? kSafe : value;
        }
        return index;
    }
    void Decode(int cells, std::size_t state, int& colour, Values& values) const {
        const Layout& at = layouts_[static_cast<std::size_t>(cells)];
        colour = static_cast<int>(state % 2);
        for (std::size_t d = 0; d < tracked_.size(); ++d) {
            values[d] = ValueOf(
                at, d,
                static_cast<int>(state / at.stride[d] % static_cast<std::size_t>(at.size[d])));
        }
    }
    Values Plus(const Values& values, const Added& added) const {
        Values next{};
        for (std::size_t d = 0; d < tracked_.size(); ++d) {
            next[d] = values[d] == kSafe ? kSafe
                                         : std::min(values[d] + added.to[tracked_[d].measure],
                                                    tracked_[d].size - 1);
        }
        return next;
    }
    // Whether the state `local` of `cells` holds rows in `lists`, each in order.
    static bool HoldsAt(const std::vector<std::vector<Entry>>& lists, int cells,
                        std::size_t local) {
        const auto& entries = lists[static_cast<std::size_t>(cells)];
        const auto found = std::lower_bound(
            entries.begin(), entries.end(), local,
            [](const Entry& entry, std::size_t index) { return entry.index < index; });
        return found != entries.end() && found->index == local;
    }
    bool Holds(const std::vector<std::vector<Entry>>& lists, int cells, int colour,
               const Values& values) const {
        const std::size_t index = Index(cells, colour, values);
        return index != kNowhere &&
               HoldsAt(lists, cells, index - layouts_[static_cast<std::size_t>(cells)].offset);
    }

    // Adds `rows` to the sum being built.
    static void Add(Counted& counted, std::size_t index, const Values& values,
                    unsigned long long rows) {
        if (counted.stamp[index] != counted.now) {
            counted.stamp[index] = counted.now;
            counted.sum[index] = 0;
            counted.values[index] = values;
            counted.touched.push_back(index);
        }
        counted.sum[index] += rows;
    }

    // The sum built, as the states of `cells` that hold rows, and a new one begun: few
    // states, as most values of one measure rule out most of another's.
    static void Take(Counted& counted, Entries& entries) {
        entries.clear();
        for (const std::size_t state : counted.touched) {
            if (counted.sum[state] == 0) continue;
            entries.push_back(
                {state, static_cast<int>(state % 2), counted.values[state], counted.sum[state]});
        }
        counted.touched.clear();
        ++counted.now;
    }

    // Adds to the sum of `cells` the rows of each of `entries`, of colour c grown by adds[c]
    // and turned to colours[c]; taken away where `less`.
    void Push(Counted& counted, const Entries& entries, int cells, const std::array<Adds, 2>& adds,
              const std::array<int, 2>& colours, bool less = false) const {
        for (const Entry& entry : entries) {
            const auto colour = static_cast<std::size_t>(entry.colour);
            Values values{};
            const std::size_t target =
                Target(cells, colours[colour], entry.values, adds[colour], values);
            if (target != kNowhere) {
                Add(counted, target, values, less ? 0 - entry.rows : entry.rows);
            }
        }
    }

    // A stretch of `parity` and `pairs` more pairs of cells after a block of `colour`, as
    // its measures grow with them: all but whether it takes `latest` generations.
    Adds Linear(int colour, int parity, int pairs) const {
        const Added shortest = Stretch(colour, parity, latest_);
        const Added longer = Stretch(colour, parity + 2, latest_);
        Adds adds{};
        for (std::size_t m = 0; m < adds.size(); ++m) {
            adds[m] = shortest.to[m] + pairs * (longer.to[m] - shortest.to[m]);
        }
        adds[kReached] = 0;
        return adds;
    }

    const Entries& Run(int first, Counted& counted) const {
        const auto length = static_cast<std::size_t>(width_) + 1;
        // The unit that holds cell 0, by its length.
        std::vector<Entries>& firsts = counted.firsts;
        firsts.resize(length);
        for (Entries& entries : firsts) entries.clear();
        const Values none{};
        for (int block = 2; block <= width_; ++block) {
            const Added head = Block(first, block);
            for (int stretch = 0; stretch <= std::min(2 * latest_, width_ - block); ++stretch) {
                const Added tail = Stretch(first, stretch, latest_);
                const int cells = block + stretch;
                const std::size_t state = Index(cells, tail.colour, Plus(Plus(none, head), tail));
                if (state == kNowhere) continue;
                Entry entry{state - layouts_[static_cast<std::size_t>(cells)].offset,
                            0,
                            {},
                            static_cast<unsigned long long>(cells)};  // for its rotations
                Decode(cells, entry.index, entry.colour, entry.values);
                firsts[static_cast<std::size_t>(cells)].push_back(entry);
            }
        }
        // The stretches that the running sums take: the longest whose measures grow
        // evenly, those that take `latest` generations being counted apart where tracked.
        const int evenly = reached_ ? 2 * latest_ - 2 : 2 * latest_;
        std::array<int, 2> pairs{};  // the most pairs after the shortest, -1 for none
        for (int parity = 0; parity < 2; ++parity) {
            pairs[static_cast<std::size_t>(parity)] = evenly < parity ? -1 : (evenly - parity) / 2;
        }
        std::array<std::array<Adds, 2>, 2> grow{};      // [parity][colour of the block]
        std::array<std::array<Adds, 2>, 2> shortest{};  // as grow
        std::array<std::array<Adds, 2>, 2> too_long{};  // as grow: one pair past the most
        for (int parity = 0; parity < 2; ++parity) {
            for (int colour = 0; colour < 2; ++colour) {
                const auto p = static_cast<std::size_t>(parity);
                const auto c = static_cast<std::size_t>(colour);
                shortest[p][c] = Linear(colour, parity, 0);
                const Adds next = Linear(colour, parity, 1);
                for (std::size_t m = 0; m < next.size(); ++m)
                    grow[p][c][m] = next[m] - shortest[p][c][m];
                too_long[p][c] = Linear(colour, parity, pairs[p] + 1);
            }
        }
        std::array<Adds, 2> cell{};  // one cell of a block, by its colour
        cell[1][kFirstOnes] = cell[1][kLastOnes] = 1;
        const std::array<int, 2> same{0, 1};
        const std::array<int, 2> other{1, 0};

        // Each length's states before and after a block; the running sums of the last
        // lengths alone: a block of one cell or more so far, by length modulo 2, and after a
        // stretch of each parity that may still grow, by the colour after it and length
        // modulo 3.
        std::vector<Entries>& boundaries = counted.boundaries;
        std::vector<Entries>& mids = counted.mids;
        std::array<Entries, 2>& blocks = counted.blocks;
        std::array<std::array<Entries, 3>, 2>& runs = counted.runs;
        boundaries.resize(length);
        mids.resize(length);
        for (Entries& entries : blocks) entries.clear();
        for (auto& parity : runs) {
            for (Entries& entries : parity) entries.clear();
        }
        const auto slot = [](int cells, int slots) {
            return static_cast<std::size_t>(cells % slots);
        };
        const auto at = [](std::vector<Entries>& entries, int cells) -> Entries& {
            return entries[static_cast<std::size_t>(cells)];
        };
        for (int cells = 1; cells <= width_; ++cells) {
            // Blocks of two cells or more that end here, from those of one or more before.
            Push(counted, blocks[slot(cells - 1, 2)], cells, cell, same);
            Take(counted, at(mids, cells));
            // The stretches that end here: the shorter grown by a pair, and those that start
            // here, less those grown past the longest.
            for (int parity = 0; parity < 2; ++parity) {
                const auto p = static_cast<std::size_t>(parity);
                if (pairs[p] < 0) continue;
                const std::array<int, 2>& after = parity == 0 ? other : same;
                if (cells >= 2) {
                    // By the colour after the stretch, which tells the block's.
                    const std::array<Adds, 2> pair{grow[p][static_cast<std::size_t>(after[0])],
                                                   grow[p][static_cast<std::size_t>(after[1])]};
                    Push(counted, runs[p][slot(cells - 2, 3)], cells, pair, same);
                }
                if (cells >= parity) {
                    Push(counted, at(mids, cells - parity), cells, shortest[p], after);
                }
                const int gone = cells - parity - 2 * (pairs[p] + 1);
                if (gone >= 0) Push(counted, at(mids, gone), cells, too_long[p], after, true);
                Take(counted, runs[p][slot(cells, 3)]);
            }
            for (const Entry& entry : at(firsts, cells)) {
                Add(counted, entry.index, entry.values, entry.rows);
            }
            for (std::size_t p = 0; p < 2; ++p) {
                if (pairs[p] < 0) continue;
                for (const Entry& entry : runs[p][slot(cells, 3)]) {
                    Add(counted, entry.index, entry.values, entry.rows);
                }
            }
            for (int stretch = evenly + 1; stretch <= std::min(2 * latest_, cells); ++stretch) {
                std::array<Adds, 2> tails{};
                std::array<int, 2> colours{};
                for (int colour = 0; colour < 2; ++colour) {
                    const Added tail = Stretch(colour, stretch, latest_);
                    tails[static_cast<std::size_t>(colour)] = tail.to;
                    colours[static_cast<std::size_t>(colour)] = tail.colour;
                }
                Push(counted, at(mids, cells - stretch), cells, tails, colours);
            }
            Take(counted, at(boundaries, cells));
            // Blocks of one cell or more that end here, for the next length.
            if (cells < width_) {
                for (const Entry& entry : at(mids, cells))
                    Add(counted, entry.index, entry.values, entry.rows);
                Push(counted, at(boundaries, cells - 1), cells, cell, same);
                Take(counted, blocks[slot(cells, 2)]);
            }
        }
        // A ring closes where the colour after the last stretch is the first block's.
        Entries& ends = at(boundaries, width_);
        ends.erase(std::remove_if(ends.begin(), ends.end(),
                                  [first](const Entry& entry) { return entry.colour != first; }),
                   ends.end());
        if (keep_all_) {
            const auto by_index = [](const Entry& a, const Entry& b) { return a.index < b.index; };
            for (auto* lists : {&boundaries, &mids, &firsts}) {
                for (Entries& entries : *lists) {
                    std::sort(entries.begin(), entries.end(), by_index);
                }
            }
        }
        return ends;
    }

    // The states at `cells` from which `added` leads to `values`, saturation undone.
    template <typename Visit>
    void ForEachBefore(int cells, const Values& values, const Added& added, Visit visit) const {
        if (cells < 0) return;
        const Layout& at = layouts_[static_cast<std::size_t>(cells)];
        std::array<int, kMeasures> low{};
        std::array<int, kMeasures> high{};
        for (std::size_t d = 0; d < tracked_.size(); ++d) {
            const int add = added.to[tracked_[d].measure];
            const int top = tracked_[d].size - 1;
            low[d] = values[d] - add;
            high[d] = values[d] == top ? top : low[d];
            low[d] = std::max(low[d], at.low[d]);
            high[d] = std::min(high[d], at.high[d]);
            if (low[d] > high[d]) return;
        }
        Values before = low;
        for (;;) {
            visit(before);
            std::size_t d = 0;
            for (; d < tracked_.size(); ++d) {
                if (++before[d] <= high[d]) break;
                before[d] = low[d];
            }
            if (d == tracked_.size()) return;
        }
    }

    std::vector<unsigned char> Trace(int first, const Counted& counted, std::size_t state) const {
        struct Unit {
            int colour;
            int block;
            int stretch;
        };
        std::vector<Unit> units;  // last first
        int cells = width_;
        int colour = 0;
        Values values{};
        Decode(cells, state, colour, values);
        for (;;) {
            if (Holds(counted.firsts, cells, colour, values)) {
                const Values none{};
                for (int block = 2; block <= cells; ++block) {
                    const Added tail = Stretch(first, cells - block, latest_);
                    if (cells - block > 2 * latest_ || tail.colour != colour ||
                        Plus(Plus(none, Block(first, block)), tail) != values) {
                        continue;
                    }
                    units.push_back({first, block, cells - block});
                    break;
                }
                break;
            }
            bool found = false;
            for (int stretch = 0; !found && stretch <= std::min(2 * latest_, cells); ++stretch) {
                for (int block_colour = 0; !found && block_colour < 2; ++block_colour) {
                    const Added tail = Stretch(block_colour, stretch, latest_);
                    if (tail.colour != colour) continue;
                    const int mid = cells - stretch;
                    ForEachBefore(mid, values, tail, [&](const Values& before_stretch) {
                        if (found || !Holds(counted.mids, mid, block_colour, before_stretch)) {
                            return;
                        }
                        for (int block = 2; !found && block <= mid; ++block) {
                            const Added head = Block(block_colour, block);
                            ForEachBefore(mid - block, before_stretch, head, [&](const Values& v) {
                                if (found ||
                                    !Holds(counted.boundaries, mid - block, block_colour, v)) {
                                    return;
                                }
                                found = true;
                                units.push_back({block_colour, block, stretch});
                                cells = mid - block;
                                colour = block_colour;
                                values = v;
                            });
                        }
                    });
                }
            }
            if (!found) throw std::logic_error("a counted row could not be traced");
        }
        std::vector<unsigned char> row;
        for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
            row.insert(row.end(), static_cast<std::size_t>(unit->block),
                       static_cast<unsigned char>(unit->colour));
            for (int k = 0; k < unit->stretch; ++k) {
                row.push_back(
                    static_cast<unsigned char>(k % 2 == 0 ? 1 - unit->colour : unit->colour));
            }
        }
        return row;
    }

    int width_;
    int latest_;
    std::vector<Tracked> tracked_;
    bool keep_all_;
    int first_only_;
    std::vector<Layout> layouts_;
    Scratch& counted_;
    std::vector<long long> ends_;
    bool reached_ = false;         // whether kReached is tracked
    std::size_t most_states_ = 0;  // of any length
};

const std::bitset<128>& SetOf(const RowSelection& selection, Measure measure) {
    switch (measure) {
        case kFirstOnes:
            return selection.first_ones;
        case kLastOnes:
            return selection.last_ones;
        case kFirstWalls:
            return selection.first_walls;
        default:
            return selection.last_walls;
    }
}

// What a count of blocks and stretches is asked: the measures it tracks, those that the
// selection narrows among them, and their kept values.
class Counter {
  public:
    Counter(int width, const RowSelection& selection) : width_(width), selection_(selection) {
        // The latest a stretch can take: one block of two and the rest alternating.
        latest_ = (width - 1) / 2;
        for (const Measure measure : {kFirstOnes, kLastOnes, kFirstWalls, kLastWalls}) {
            // The values from `size - 1` on are all kept, or none of them.
            const auto& kept = SetOf(selection, measure);
            int size = MostAt(measure, width) + 1;
            while (size > 1 && kept[static_cast<std::size_t>(size - 2)] ==
                                   kept[static_cast<std::size_t>(size - 1)]) {
                --size;
            }
            if (size > 1 || !kept[0]) narrowed_.push_back(Bounded({measure, size}));
        }
        for (int t = 0; t <= latest_; ++t) {
            const bool kept = selection.settled_from[static_cast<std::size_t>(t)];
            if (kept && (t == 0 || !selection.settled_from[static_cast<std::size_t>(t - 1)])) {
                spans_.push_back({t, t});
            }
            if (kept) spans_.back().second = t;
        }
        fixed_kept_ = !selection.none &&
                      selection.settled[static_cast<std::size_t>(Settled::kFixed)] &&
                      selection.rule[0];
    }

    // The fixed rows with a block that the selection keeps, by the values of `shown`, of
    // their full range each, in one index: the first measure's value, then the next's times
    // the first's range, and so on. Only those that settle from `latest` where it is given.
    std::vector<long long> Kept(const std::vector<Measure>& shown, int latest = -1) {
        std::vector<long long> kept = Settling(shown, -1);  // of zeros, sized
        if (!fixed_kept_) return kept;
        const auto add = [&kept](const std::vector<long long>& rows, long long sign) {
            for (std::size_t i = 0; i < kept.size(); ++i) kept[i] += sign * rows[i];
        };
        if (latest >= 0) {
            add(Settling(shown, latest), 1);
            add(Settling(shown, latest - 1), -1);
            return kept;
        }
        for (const auto& span : spans_) {
            add(Settling(shown, span.second), 1);
            add(Settling(shown, span.first - 1), -1);
        }
        return kept;
    }

    // One fixed row with a block that the selection keeps and that settles from `latest`.
    std::vector<unsigned char> Example(int latest) {
        std::vector<Tracked> tracked = narrowed_;
        if (latest > 0) tracked.push_back({kReached, 2});
        for (int first = 0; first < 2; ++first) {  // one at a time: a trace keeps every length
            const Units units(width_, latest, tracked, true, scratch_, first);
            const std::vector<long long>& ends = units.Ends();
            for (std::size_t end = 0; end < ends.size(); ++end) {
                if (ends[end] == 0) continue;
                bool keep = true;
                for (std::size_t d = 0; d < tracked.size(); ++d) {
                    const auto value = static_cast<std::size_t>(units.ValueAt(end, d));
                    keep = keep && (tracked[d].measure == kReached
                                        ? value == 1
                                        : SetOf(selection_, tracked[d].measure)[value]);
                }
                if (keep) return units.RowEndingIn(end);
            }
        }
        return {};
    }

    int latest() const { return latest_; }

  private:
    Tracked Bounded(Tracked tracked) const {
        const auto& kept = SetOf(selection_, tracked.measure);
        tracked.low = 128;
        tracked.high = -1;
        for (int v = 0; v <= MostAt(tracked.measure, width_); ++v) {
            if (!kept[static_cast<std::size_t>(v)]) continue;
            tracked.low = std::min(tracked.low, v);
            tracked.high = v;
        }
        return tracked;
    }

    // The rows that settle within `latest` generations, by `shown`; none for -1.
    const std::vector<long long>& Settling(const std::vector<Measure>& shown, int latest) {
        latest = std::min(latest, latest_);
        const auto key = std::make_pair(shown, latest);
        if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
        std::vector<Tracked> tracked;
        std::size_t shown_states = 1;
        for (const Measure measure : shown) {
            tracked.push_back(Bounded({measure, MostAt(measure, width_) + 1}));
            shown_states *= static_cast<std::size_t>(tracked.back().size);
        }
        for (const Tracked& narrow : narrowed_) {
            if (std::find(shown.begin(), shown.end(), narrow.measure) == shown.end()) {
                tracked.push_back(narrow);
                tracked.back().kept = &SetOf(selection_, narrow.measure);
            }
        }
        std::vector<long long>& kept = cache_[key];
        kept.assign(shown_states, 0);
        if (latest < 0 || !fixed_kept_) return kept;
        const Units units(width_, latest, tracked, false, scratch_);
        const std::vector<long long>& ends = units.Ends();
        for (std::size_t end = 0; end < ends.size(); ++end) {
            if (ends[end] == 0) continue;
            std::size_t shown_index = 0;
            std::size_t stride = 1;
            bool keep = true;
            for (std::size_t d = 0; d < tracked.size(); ++d) {
                const int at = units.ValueAt(end, d);
                if (at == kSafe) continue;  // of a measure not shown
                const auto value = static_cast<std::size_t>(at);
                keep = keep && SetOf(selection_, tracked[d].measure)[value];
                if (d < shown.size()) {
                    shown_index += stride * value;
                    stride *= static_cast<std::size_t>(tracked[d].size);
                }
            }
            if (keep) kept[shown_index] += ends[end];
        }
        return kept;
    }

    int width_;
    RowSelection selection_;
    int latest_ = 0;
    std::vector<Tracked> narrowed_;
    std::vector<std::pair<int, int>> spans_;  // of settling generations kept, first and last
    bool fixed_kept_ = false;
    std::map<std::pair<std::vector<Measure>, int>, std::vector<long long>> cache_;
    Units::Scratch scratch_;
};

// The rows that have no block: each cell alone, so one colour each, or alternating, which
// flips each generation.
std::vector<std::pair<std::vector<unsigned char>, RunMeasures>> RowsWithoutBlock(int width) {
    std::vector<std::pair<std::vector<unsigned char>, RunMeasures>> rows;
    for (int colour = 0; colour < 2; ++colour) {
        RunMeasures run;
        run.width = width;
        run.settled = Settled::kFixed;
        run.first_ones = run.last_ones = colour * width;
        rows.push_back({std::vector<unsigned char>(static_cast<std::size_t>(width),
                                                   static_cast<unsigned char>(colour)),
                        run});
    }
    if (width % 2 == 0) {
        for (int colour = 0; colour < 2; ++colour) {
            RunMeasures run;
            run.width = width;
            run.settled = Settled::kPeriodTwo;
            run.first_ones = run.last_ones = width / 2;
            run.first_walls = run.last_walls = width;
            std::vector<unsigned char> row;
            for (int i = 0; i < width; ++i)
                row.push_back(static_cast<unsigned char>((i + colour) % 2));
            rows.push_back({row, run});
        }
    }
    return rows;
}

}  // namespace

RowCounts::RowCounts(int cells)
    : width(cells),
      settled_from(kGenerations + 1, 0),
      first_ones(static_cast<std::size_t>(cells) + 1, 0),
      last_ones(first_ones),
      first_walls(first_ones),
      last_walls(first_ones),
      ones(first_ones.size(), first_ones) {}

RowCounts CountEveryRow(int width, const RowSelection& selection, bool first_walls) {
    if (width < kFewestCells || width > kMostCells) {
        throw std::invalid_argument("CountEveryRow: " + std::to_string(width) + " cells");
    }
    const auto values = static_cast<std::size_t>(width) + 1;
    RowCounts counts(width);

    Counter counter(width, selection);
    const std::vector<long long> ones = counter.Kept({kFirstOnes, kLastOnes});
    for (std::size_t first = 0; first < values; ++first) {
        for (std::size_t last = 0; last < values; ++last) {
            const long long rows = ones[first + values * last];
            counts.ones[first][last] += rows;
            counts.first_ones[first] += rows;
            counts.last_ones[last] += rows;
            counts.rows += rows;
        }
    }
    counts.outcomes[static_cast<std::size_t>(Settled::kFixed)] = counts.rows;
    if (first_walls) counts.first_walls = counter.Kept({kFirstWalls});
    const std::vector<long long> last_walls = counter.Kept({kLastWalls});
    std::copy(last_walls.begin(), last_walls.end(), counts.last_walls.begin());
    for (int latest = 0; latest <= counter.latest(); ++latest) {
        if (!selection.settled_from[static_cast<std::size_t>(latest)]) continue;
        const std::vector<long long> rows = counter.Kept({}, latest);
        counts.settled_from[static_cast<std::size_t>(latest)] = rows[0];
        if (rows[0] != 0) counts.slowest = latest;
    }
    if (counts.slowest >= 0) counts.slowest_row = counter.Example(counts.slowest);

    for (const auto& [row, run] : RowsWithoutBlock(width)) {
        if (!selection.Keeps(run)) continue;
        ++counts.rows;
        ++counts.outcomes[static_cast<std::size_t>(run.settled)];
        ++counts.settled_from[0];
        ++counts.first_ones[static_cast<std::size_t>(run.first_ones)];
        ++counts.last_ones[static_cast<std::size_t>(run.last_ones)];
        ++counts.first_walls[static_cast<std::size_t>(run.first_walls)];
        ++counts.last_walls[static_cast<std::size_t>(run.last_walls)];
        ++counts.ones[static_cast<std::size_t>(run.first_ones)]
                     [static_cast<std::size_t>(run.last_ones)];
        if (counts.slowest < 0) {
            counts.slowest = 0;
            counts.slowest_row = row;
        }
    }
    return counts;
}

}  // namespace bistabil_core
