#include "input/config.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/keywords.hpp"
#include "core/refusals.hpp"
#include "core/wind_time.hpp"
#include "input/line.hpp"

int config_keyword_count() { return keyword_count(); }
const char* config_keyword(int k) { return keyword_at(k).name; }

namespace {

// Whether a line of `key` is echoed: a model's parameter only while the number on the last
// PLUME_MODEL line names a model that lists it.
bool echoed(const Configuration& config, const Keyword& key, PlumeModelTable models) {
  if (key.echo == nullptr) return false;
  if (!key.model_parameter) return true;
  const PlumeModel* model = find_plume_model(models, config.plume_model_read);
  if (model == nullptr) return false;
  for (const char* name : model->parameters)
    if (name != nullptr && strcmp(name, key.name) == 0) return true;
  return false;
}

// Every PLUME_MODEL line stores its number; one of a model in the table selects that model.
void select_plume_model(Configuration& config, int64_t number, PlumeModelTable models,
                        FILE* log) {
  config.plume_model_read = number;
  const PlumeModel* model = find_plume_model(models, number);
  if (model == nullptr) return;  // no model of that number: the selection stands
  config.eruption.plume_model = model->id;
  fprintf(model->echo_to_log ? log : stderr, "PLUME_MODEL=[%d]%s\n", model->id, model->name);
}

// A value too long for the record keeps what fits and its length, for the check to refuse.
void set_text(ConfigText& text, const char* value) {
  size_t length = strlen(value);
  if (length > 0 && value[length - 1] == '\r') length--;  // a piece's last byte, before a newline
  size_t kept = length < sizeof text.text - 1 ? length : sizeof text.text - 1;
  memcpy(text.text, value, kept);
  text.text[kept] = '\0';
  text.length = (int32_t)length;
}

// The text a row of a kind read as text keeps its value in.
ConfigText& text_of(Configuration& config, const Keyword& key) {
  switch (key.kind) {
    case KeyKind::TIME: return keyword_field<ConfigTime>(config, key).text;
    case KeyKind::NAME: return keyword_field<ConfigWord>(config, key).text;
    case KeyKind::MONTHS: return keyword_field<ConfigMonths>(config, key).text;
    default: return keyword_field<ConfigText>(config, key);
  }
}

// A time, a name or months parsed once, from the text just set (one too long is none of them).
void parse_text(Configuration& config, const Keyword& key) {
  const ConfigText& text = text_of(config, key);
  const bool fits = text.length < CONFIG_TEXT_CAPACITY;
  if (key.kind == KeyKind::TIME) {
    ConfigTime& t = keyword_field<ConfigTime>(config, key);
    t.is_time = fits && parse_wind_time(t.text.text, &t.at);
    if (!t.is_time) t.at = 0;
  } else if (key.kind == KeyKind::NAME) {
    keyword_field<ConfigWord>(config, key).row = fits ? name_row(key.choices, text.text) : -1;
  } else if (key.kind == KeyKind::MONTHS) {
    keyword_field<ConfigMonths>(config, key).months = fits ? parse_months(text.text) : 0;
  }
}

void set_key(Configuration& config, const Keyword& key, const char* value, PlumeModelTable models,
             FILE* log) {
  const bool echo = echoed(config, key, models);
  switch (key.kind) {
    case KeyKind::REAL: {
      double v = strtod(value, nullptr);
      if (v < key.raised_to) v = key.raised_to;
      keyword_field<double>(config, key) = v;
      if (echo) fprintf(stderr, key.echo, v);
      return;
    }
    case KeyKind::WHOLE:
    case KeyKind::SWITCH:
    case KeyKind::CHOICE: {
      // Read wide, so that a value beyond what the field holds is refused as written.
      const long long n = strtoll(value, nullptr, 10);
      if (key.choices == ChoiceTable::PLUME_MODELS)
        select_plume_model(config, n, models, log);
      else
        set_whole_as_read(config, key, n);
      if (echo) fprintf(stderr, key.echo, n);
      return;
    }
    case KeyKind::TIME:
    case KeyKind::TEXT:
    case KeyKind::NAME:
    case KeyKind::MONTHS: {
      ConfigText& text = text_of(config, key);
      set_text(text, value);
      parse_text(config, key);
      char as_read[LINE_BUFFER];  // the value comes from one line read, so it fits
      snprintf(as_read, sizeof as_read, "%.*s", (int)text.length, value);
      if (echo) fprintf(stderr, key.echo, as_read);
      return;
    }
  }
}

}  // namespace

Status read_config(const char* path, PlumeModelTable models, FILE* log, Configuration& config) {
  FILE* f = open_input(path);
  if (f == nullptr) return refuse_file("open", "configuration", path, errno);
  skip_byte_order_mark(f);
  char line[LINE_BUFFER];
  while (fgets(line, LINE_BUFFER, f) != nullptr) {
    drop_carriage_return(line);
    if (line[0] == '\n' || line[0] == ' ' || line[0] == '#') continue;
    char* rest = nullptr;
    const char* token = strtok_r(line, " \t\n", &rest);
    if (token == nullptr) continue;  // only blanks
    const Keyword* key = keyword_of_token(token);
    if (key == nullptr) continue;
    const char* value = strtok_r(nullptr, " \t\n", &rest);
    if (value == nullptr) continue;  // a keyword with no value
    set_key(config, *key, value, models, log);
    config.given.set(keyword_index(*key));
  }
  fclose(f);
  return STATUS_OK;
}
