// The profile document: its JSON form, reading and writing, and loading and
// saving through the player-data storage.
//
// Sections: clock · reading · writing · load and save · the JSON codec.
#include "qarto/profile/profile.hpp"

#include <charconv>
#include <functional>
#include <span>

#include <fmt/format.h>

#include "qarto/core/time.hpp"
#include "qarto/persist/persist.hpp"

namespace qarto::profile {

namespace json = qartore::json;
using json::FieldSpec;
using json::Node;
using json::RecordShape;
using json::Result;
using json::Value;

// ---- clock -----------------------------------------------------------------------

Time now_seconds() { return qarto::core::unix_seconds(); }

// ---- reading -------------------------------------------------------------------------

namespace {

// Moves a read value into its field, or passes the error on and leaves the field as it was. T is
// deduced from both arguments, so the reader's type must match the field's exactly: a read_i32
// cannot be stored in an unsigned count.
template <typename T>
Result<void> store(Result<T> read, T& out) {
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

using FieldReader = std::function<Result<void>(std::size_t, const Node&)>;

// Every record of the profile is lenient: any field may be missing.
Result<void> read_lenient(const Node& node, std::string_view expected, std::span<const FieldSpec> fields,
                          const FieldReader& on_field) {
  // Lenient covers absence only: a missing field keeps the default of the record being filled,
  // while a field of the wrong type is still an error from its reader.
  return json::read_record(node, RecordShape{expected, fields}, on_field);
}

// A set read from an array of strings; a repeated id counts once.
Result<IdSet> read_id_set(const Node& node) {
  // One item that is not a string fails the whole set; nothing partial is returned.
  auto items = node.read_seq("a sequence");
  if (!items) return std::unexpected(std::move(items.error()));
  IdSet out;
  for (const Node& item : *items) {
    auto id = item.read_string();
    if (!id) return std::unexpected(std::move(id.error()));
    out.insert(std::move(*id));
  }
  return out;
}

// An object read into an ordered map; a key given twice keeps its last value.
template <typename Map, typename ReadValue>
Result<Map> read_text_map(const Node& node, ReadValue read_value) {
  // Shared by the time maps and the backend ledgers; read_value turns each member's value into the
  // map's mapped type. The first value that fails ends the read and discards the entries gathered
  // so far.
  auto entries = node.read_map("a map");
  if (!entries) return std::unexpected(std::move(entries.error()));
  Map out;
  for (const json::MapEntry& entry : *entries) {
    auto value = read_value(entry.value);
    if (!value) return std::unexpected(std::move(value.error()));
    // Assigning rather than emplacing is what lets the later of two equal keys win: {"a": 1, "a":
    // 2} gives 2. The key is copied into a string the map owns.
    out.insert_or_assign(std::string(entry.key), std::move(*value));
  }
  return out;
}

// Times are unsigned, so a negative number in the document is an error, not an early time.
Result<TimeMap> read_time_map(const Node& node) {
  return read_text_map<TimeMap>(node, [](const Node& n) { return n.read_u64(); });
}

constexpr FieldSpec death_fields[] = {{"crash", false}, {"crush", false}, {"zap", false}};

Result<DeathCounters> read_deaths(const Node& node) {
  DeathCounters out;
  // Same order as death_fields, because the field's index picks the slot; change the two together.
  std::uint64_t* const slots[] = {&out.crash, &out.crush, &out.zap};
  auto read = read_lenient(node, "struct DeathCounters", death_fields,
                           [&](std::size_t i, const Node& n) { return store(n.read_u64(), *slots[i]); });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// The fourteen fields in declared order, then the older name of
// `last_alive_exits`, which only an object may use.
constexpr FieldSpec counter_fields[] = {
    {"total_food", false},       {"total_drumsticks", false}, {"dice_collected", false},
    {"eggs_eaten", false},       {"largest_sausage_eaten", false}, {"total_score", false},
    {"max_length", false},       {"last_alive_exits", false}, {"runs_played", false},
    {"deaths_total", false},     {"deaths_by_cause", false},  {"rounds_won", false},
    {"pauses", false},           {"attract_loops_watched", false}, {"levels_last_alive", false},
};
// Also the index of the older name, the entry just after the declared ones. Adding a counter means
// raising this number and keeping the older name last.
constexpr std::size_t declared_counter_fields = 14;
// Position of last_alive_exits in counter_fields; the older name is redirected to it.
constexpr std::size_t last_alive_field = 7;

// Reads plain counts through a table of pointers and the other fields through their own cases. The
// field table, the pointer table and the case numbers all share one index, so a field inserted in
// the middle shifts all three.
Result<Counters> read_counters(const Node& node) {
  Counters out;
  // Null marks the fields that are not 64-bit counts, at 4, 6 and 10. Each needs its own case
  // below, or the default would write through a null pointer.
  std::uint64_t* const counts[] = {&out.total_food,   &out.total_drumsticks, &out.dice_collected,
                                   &out.eggs_eaten,   nullptr,               &out.total_score,
                                   nullptr,           &out.last_alive_exits, &out.runs_played,
                                   &out.deaths_total, nullptr,               &out.rounds_won,
                                   &out.pauses,       &out.attract_loops_watched};
  // The two names have separate entries in the field table, so a clash between them has to be
  // noticed here.
  bool last_alive_seen = false;
  std::span<const FieldSpec> fields(counter_fields);
  // Without names, the older entry would stand for a fifteenth position that the record does not
  // have.
  if (!node.value().is_object()) fields = fields.first(declared_counter_fields);
  auto read = read_lenient(node, "struct Counters", fields, [&](std::size_t i, const Node& n) -> Result<void> {
    // Has to happen before the switch: index 14 lies past the end of the pointer table, while 7 is
    // the slot both names share.
    if (i == declared_counter_fields) i = last_alive_field;
    switch (i) {
      case 4: return store(n.read_i32(), out.largest_sausage_eaten);
      case 6: return store(n.read_i32(), out.max_length);
      case 10: return store(read_deaths(n), out.deaths_by_cause);
      case last_alive_field:
        // Both names in one object are the same field given twice.
        if (last_alive_seen) return std::unexpected(n.error("duplicate field `last_alive_exits`"));
        // Set for either name, so their order in the object does not matter; the value is then
        // stored like any other count.
        last_alive_seen = true;
        [[fallthrough]];
      default: return store(n.read_u64(), *counts[i]);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

constexpr FieldSpec ledger_fields[] = {{"acked", false}, {"tombstones", false}};

// Each ledger holds two id sets: merging unites them, and a fresh start moves the acked ids into
// the tombstones.
Result<BackendLedger> read_ledger(const Node& node) {
  BackendLedger out;
  auto read = read_lenient(node, "struct BackendLedger", ledger_fields, [&](std::size_t i, const Node& n) {
    // Both branches name an object, so the conditional yields a reference and store writes into
    // the chosen set itself.
    return store(read_id_set(n), i == 0 ? out.acked : out.tombstones);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Opponents are strict: both fields are required.
constexpr FieldSpec opponent_fields[] = {{"id", true}, {"square", true}};

// Unlike the lenient records, a missing field is an error here, so an opponent never appears with
// a made-up id or square.
Result<LaddersOpponent> read_opponent(const Node& node) {
  LaddersOpponent out;
  auto read = json::read_record(node, RecordShape{"struct LaddersOpponent", opponent_fields},
                                [&](std::size_t i, const Node& n) {
                                  return i == 0 ? store(n.read_string(), out.id) : store(n.read_u32(), out.square);
                                });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// Keeps the order of the document and does not look for repeated ids. The first bad opponent fails
// the whole list.
Result<std::vector<LaddersOpponent>> read_opponents(const Node& node) {
  auto items = node.read_seq("a sequence");
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<LaddersOpponent> out;
  out.reserve(items->size());
  for (const Node& item : *items) {
    auto opponent = read_opponent(item);
    if (!opponent) return std::unexpected(std::move(opponent.error()));
    out.push_back(std::move(*opponent));
  }
  return out;
}

// Member names of `board_bonuses` are square numbers in decimal.
Result<std::map<std::uint32_t, std::string>> read_bonuses(const Node& node) {
  // JSON member names are text, so each is parsed into a number before it can serve as a key. This
  // is done by hand because read_text_map keeps its keys as strings.
  auto entries = node.read_map("a map");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::map<std::uint32_t, std::string> out;
  for (const json::MapEntry& entry : *entries) {
    std::uint32_t square = 0;
    const char* const end = entry.key.data() + entry.key.size();
    const auto parsed = std::from_chars(entry.key.data(), end, square);
    // The whole name must be digits that fit 32 bits: an empty name, "12x", "-1" and "4294967296"
    // are all refused.
    if (entry.key.empty() || parsed.ec != std::errc{} || parsed.ptr != end) {
      std::string text =
          fmt::format("invalid value: {}, expected u32", json::describe(Value::string(std::string(entry.key))));
      // The end of the key is given as the error's place only when the node came by the text
      // route.
      if (node.route() == json::Route::Text) return json::fail(std::move(text), entry.member->key_end);
      return json::fail(std::move(text));
    }
    auto text = entry.value.read_string();
    if (!text) return std::unexpected(std::move(text.error()));
    // Different spellings can name one square: "7" and "07" both give 7, and the later entry wins.
    out.insert_or_assign(square, std::move(*text));
  }
  return out;
}

// Null is a successful read of no token, so the outer result holds an empty optional; an empty
// string remains a token.
Result<std::optional<std::string>> read_token(const Node& node) {
  if (node.value().is_null()) return std::optional<std::string>{};
  auto text = node.read_string();
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// The position of each name is the case number in read_ladders, so reorder both or neither.
constexpr FieldSpec ladders_fields[] = {{"updated_at", false},
                                        {"token", false},
                                        {"player_square", false},
                                        {"opponents", false},
                                        {"board_bonuses", false}};

Result<LaddersState> read_ladders(const Node& node) {
  LaddersState out;
  auto read = read_lenient(node, "struct LaddersState", ladders_fields, [&](std::size_t i, const Node& n) -> Result<void> {
    switch (i) {
      case 0: return store(n.read_u64(), out.updated_at);
      case 1: return store(read_token(n), out.token);
      case 2: return store(n.read_u32(), out.player_square);
      case 3: return store(read_opponents(n), out.opponents);
      // Takes index 4, the last entry; a field added to the table needs a case of its own or it
      // would be read as bonuses.
      default: return store(read_bonuses(n), out.board_bonuses);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// The index of each name selects its case in read_profile.
constexpr FieldSpec profile_fields[] = {{"version", false}, {"sync_epoch", false}, {"backends", false},
                                        {"counters", false}, {"earned", false},     {"unlocks", false},
                                        {"ladders", false}};

// Builds the profile in a local value, so a failure returns the error and never a half-read
// profile. Migration of legacy unlocks is not done here but by the load functions.
Result<Profile> read_profile(const Node& node) {
  Profile out;
  auto read = read_lenient(node, "struct Profile", profile_fields, [&](std::size_t i, const Node& n) -> Result<void> {
    switch (i) {
      case 0: return store(n.read_u32(), out.version);
      case 1: return store(n.read_u64(), out.sync_epoch);
      // Each backend name maps to its ledger; a backend given twice keeps only the later ledger,
      // and the two are not merged.
      case 2: return store(read_text_map<BackendMap>(n, read_ledger), out.backends);
      case 3: return store(read_counters(n), out.counters);
      case 4: return store(read_time_map(n), out.earned);
      case 5: return store(read_time_map(n), out.unlocks);
      default: return store(read_ladders(n), out.ladders);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

// ---- writing ---------------------------------------------------------------------------

Value count(std::uint64_t n) { return Value::unsigned_integer(n); }

// Written as an array, the form read_id_set expects.
Value write_id_set(const IdSet& ids) {
  Value out = Value::array();
  for (const std::string& id : ids) out.push(Value::string(id));
  return out;
}

Value write_time_map(const TimeMap& times) {
  Value out = Value::object();
  for (const auto& [id, time] : times) out.insert(id, count(time));
  return out;
}

// Names must match counter_fields, or the lenient reader will not find the value again. The older
// name levels_last_alive is not written, so a document that used it comes out under
// last_alive_exits once saved.
Value write_counters(const Counters& c) {
  Value deaths = Value::object();
  deaths.insert("crash", count(c.deaths_by_cause.crash));
  deaths.insert("crush", count(c.deaths_by_cause.crush));
  deaths.insert("zap", count(c.deaths_by_cause.zap));

  Value out = Value::object();
  out.insert("total_food", count(c.total_food));
  out.insert("total_drumsticks", count(c.total_drumsticks));
  out.insert("dice_collected", count(c.dice_collected));
  out.insert("eggs_eaten", count(c.eggs_eaten));
  // This and max_length are signed 32-bit fields, read back with read_i32, so they do not go
  // through the unsigned helper.
  out.insert("largest_sausage_eaten", Value::integer(c.largest_sausage_eaten));
  out.insert("total_score", count(c.total_score));
  out.insert("max_length", Value::integer(c.max_length));
  out.insert("last_alive_exits", count(c.last_alive_exits));
  out.insert("runs_played", count(c.runs_played));
  out.insert("deaths_total", count(c.deaths_total));
  out.insert("deaths_by_cause", std::move(deaths));
  out.insert("rounds_won", count(c.rounds_won));
  out.insert("pauses", count(c.pauses));
  out.insert("attract_loops_watched", count(c.attract_loops_watched));
  return out;
}

// Mirrors read_ladders. Both fields of every opponent are written because the reader requires
// them.
Value write_ladders(const LaddersState& l) {
  Value opponents = Value::array();
  for (const LaddersOpponent& o : l.opponents) {
    Value opponent = Value::object();
    opponent.insert("id", Value::string(o.id));
    opponent.insert("square", count(o.square));
    opponents.push(std::move(opponent));
  }
  Value bonuses = Value::object();
  // Plain decimal without leading zeros, which read_bonuses parses back to the same square.
  for (const auto& [square, text] : l.board_bonuses) bonuses.insert(std::to_string(square), Value::string(text));

  Value out = Value::object();
  out.insert("updated_at", count(l.updated_at));
  // The member is present even without a token; read_token turns the null back into none.
  out.insert("token", l.token ? Value::string(*l.token) : Value::null());
  out.insert("player_square", count(l.player_square));
  out.insert("opponents", std::move(opponents));
  out.insert("board_bonuses", std::move(bonuses));
  return out;
}

Value write_profile(const Profile& profile) {
  // Binding every member by position makes a new Profile member a compile error here until it is
  // handled. The names follow declaration order, so swapping two members of like type, such as
  // earned and unlocks, would compile and exchange their contents.
  const auto& [version, sync_epoch, backends, counters, earned, unlocks, ladders] = profile;
  Value ledgers = Value::object();
  for (const auto& [name, ledger] : backends) {
    Value entry = Value::object();
    entry.insert("acked", write_id_set(ledger.acked));
    entry.insert("tombstones", write_id_set(ledger.tombstones));
    ledgers.insert(name, std::move(entry));
  }

  Value out = Value::object();
  out.insert("version", count(version));
  out.insert("sync_epoch", count(sync_epoch));
  out.insert("backends", std::move(ledgers));
  out.insert("counters", write_counters(counters));
  out.insert("earned", write_time_map(earned));
  out.insert("unlocks", write_time_map(unlocks));
  out.insert("ladders", write_ladders(ladders));
  return out;
}

}  // namespace

// ---- load and save -----------------------------------------------------------------------

Profile Profile::load() {
  // Migrates right after reading, the same step merge and apply_changes take, so callers work with
  // the migrated form. The return type carries no error, so a caller cannot tell from it that
  // reading failed.
  return migrate_legacy_unlocks(persist::load_json<Profile>(persist::StorageKey::Profile));
}

// The same load and migration for a file the caller names instead of the storage key.
Profile Profile::load_from(const std::filesystem::path& path) {
  return migrate_legacy_unlocks(persist::load_json_path<Profile>(path));
}

// Writes this profile as it stands; combining it with progress stored meanwhile is the work of
// apply_changes. Check the result, since a failed save is reported only there.
persist::IoResult<> Profile::save() const { return persist::save_json(persist::StorageKey::Profile, *this); }

persist::IoResult<> Profile::save_to(const std::filesystem::path& path) const {
  return persist::save_json_path(path, *this);
}

}  // namespace qarto::profile

namespace qartore::json {

// Connects the JSON library to the reader above, which is private to this translation unit. Errors
// come back as they are, and legacy unlocks are not yet migrated at this point.
Result<qarto::profile::Profile> Codec<qarto::profile::Profile>::read(const Node& node) {
  return qarto::profile::read_profile(node);
}

// The counterpart for writing; a name changed in the writer must change in the reader's field
// tables too.
Value Codec<qarto::profile::Profile>::write(const qarto::profile::Profile& profile) {
  return qarto::profile::write_profile(profile);
}

}  // namespace qartore::json
