// A minimal LV2 host that times plug-ins side by side: every plug-in gets the same stereo signal
// (pink noise plus a sine) in fixed-size blocks, and the time spent in run() gives its real-time
// factor (seconds of audio per second of processing). The passes alternate between the plug-ins so
// that a busy machine slows them alike; the table shows the median pass of each. With --ratios N
// the first N plug-ins are also compared with each of the others round by round: the median of
// the ratios of passes from the same round, which holds when the machine's speed shifts between
// rounds (a virtual machine's core can change speed by a third for seconds at a time), where a
// quotient of two medians can mix passes from a fast stretch with passes from a slow one.
//
//   lv2_timing_host [--seconds S] [--rate HZ] [--block N] [--runs R] [--ratios N] LABEL=URI[,symbol=value...] ...
//
// Control ports keep their defaults unless set by symbol. Run it pinned to one core (taskset).
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// main rejects a block outside 1 to 8192, runs below one, a negative ratios count and seconds not
// above zero.
struct Config {
    double seconds = 20.0;
    double rate = 48000.0;
    int block = 512;
    int runs = 5;
    int ratios = 0; // leading plug-ins compared round by round with the others
};

class UridMap {
public:
    LV2_URID map(const char* uri)
    {
        // emplace keeps an existing entry, so a repeated URI gets its first id; new ids are size +
        // 1, so they run 1, 2, 3 and never reach 0, the invalid URID.
        auto [it, inserted] = ids_.emplace(uri, LV2_URID(ids_.size() + 1));
        return it->second;
    }
    static LV2_URID callback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*>(handle)->map(uri);
    }

private:
    std::map<std::string, LV2_URID> ids_;
};

// Pink noise (Kellet's economy filter over white noise) at about -18 dBFS plus a 440 Hz sine at
// -12 dBFS, the same on both channels but for independent noise.
std::vector<float> testSignal(size_t frames, double rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(frames);
    float b0 = 0, b1 = 0, b2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        float w = white(rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        float pink = (b0 + b1 + b2 + w * 0.1848f) * 0.05f;
        // The phase comes from the frame index each time instead of being accumulated, so rounding
        // does not build up over a long signal.
        out[i] = pink + 0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
    }
    return out;
}

// alignas(8) meets the 64-bit alignment atoms need; the 8192 bytes are what an output port is
// offered each block.
struct AtomBuffer {
    alignas(8) uint8_t bytes[8192];
};

// open() finds, instantiates, connects and activates the plug-in; pass() then runs it over the
// signal as often as main asks; the destructor deactivates and frees it.
class TimedPlugin {
public:
    std::string label;

    bool open(LilvWorld* world, const LilvPlugins* plugins, const std::string& spec, const Config& config,
              const LV2_Feature* const* features, UridMap& urids)
    {
        // The spec splits at its first '=' and the URI runs to the next ',': "lp=urn:x,gain=0.5"
        // gives label "lp", URI "urn:x" and rest "urn:x,gain=0.5" for connectPorts.
        size_t eq = spec.find('=');
        if (eq == std::string::npos)
            return fail("expected LABEL=URI: " + spec);
        label = spec.substr(0, eq);
        std::string rest = spec.substr(eq + 1);
        std::string uri = rest.substr(0, rest.find(','));
        LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
        plugin_ = lilv_plugins_get_by_uri(plugins, uriNode);
        lilv_node_free(uriNode);
        if (!plugin_)
            return fail("no such plug-in: " + uri);
        instance_ = lilv_plugin_instantiate(plugin_, config.rate, features);
        if (!instance_)
            return fail("could not instantiate " + uri);
        sequenceType_ = urids.map(LV2_ATOM__Sequence);
        chunkType_ = urids.map(LV2_ATOM__Chunk);
        return connectPorts(world, rest, config);
    }

    ~TimedPlugin()
    {
        if (instance_) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }

    // One pass over the whole signal; returns the seconds spent in run().
    double pass(const std::vector<float>& left, const std::vector<float>& right, int block)
    {
        double spent = 0.0;
        // Only whole blocks run; main trims the signal to a multiple of block, so no frames are
        // left over.
        for (size_t at = 0; at + size_t(block) <= left.size(); at += size_t(block)) {
            std::copy_n(left.data() + at, block, audioIn_[0].data());
            // With a single audio input the right channel overwrites the left in the same buffer,
            // so a mono plug-in is fed the right channel; inputs past the second are never filled.
            std::copy_n(right.data() + at, block, audioIn_[audioIn_.size() > 1 ? 1 : 0].data());
            // Outputs get their full capacity back before every run, as the plug-in rewrites the
            // header with what it wrote.
            for (AtomBuffer* out : atomOut_)
                resetOutputSequence(*out);
            // Only run() sits inside the clock; the copying and resets are not counted.
            auto start = std::chrono::steady_clock::now();
            lilv_instance_run(instance_, uint32_t(block));
            spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return spent;
    }

private:
    // Returns false so a caller can report and fail in one return statement.
    bool fail(const std::string& message)
    {
        std::fprintf(stderr, "lv2_timing_host: %s\n", message.c_str());
        return false;
    }

    std::map<std::string, float> settings(const std::string& rest)
    {
        std::map<std::string, float> values;
        size_t at = rest.find(',');
        while (at != std::string::npos) {
            size_t next = rest.find(',', at + 1);
            std::string item = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            size_t eq = item.find('=');
            if (eq != std::string::npos)
                values[item.substr(0, eq)] = std::strtof(item.c_str() + eq + 1, nullptr);
            at = next;
        }
        return values;
    }

    void resetOutputSequence(AtomBuffer& buffer)
    {
        // An output atom port is handed its capacity as a Chunk whose size is the bytes after the
        // header, 8192 - 8 = 8184.
        auto* atom = reinterpret_cast<LV2_Atom*>(buffer.bytes);
        atom->size = sizeof buffer.bytes - sizeof(LV2_Atom);
        atom->type = chunkType_;
    }

    // Ports are handled by kind in one pass; afterwards every requested setting must have matched
    // an input control port and there must be audio in and out, and only then is the instance
    // activated.
    bool connectPorts(LilvWorld* world, const std::string& rest, const Config& config)
    {
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
        const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
        std::vector<float> defaults(ports, 0.0f);
        // lilv leaves NaN where a port has no default; those become 0 below.
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        std::map<std::string, float> wanted = settings(rest);
        // controls_ is sized once and never resized, and each atom buffer sits behind a
        // unique_ptr, so the addresses given to connect_port stay valid.
        controls_.assign(ports, 0.0f);
        audioIn_.reserve(ports);
        audioOut_.reserve(ports);
        atoms_.resize(ports);
        bool ok = true;
        for (uint32_t i = 0; i < ports && ok; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            const bool isInput = lilv_port_is_a(plugin_, port, input);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
            if (lilv_port_is_a(plugin_, port, audio)) {
                auto& list = isInput ? audioIn_ : audioOut_;
                list.emplace_back(size_t(config.block), 0.0f);
                lilv_instance_connect_port(instance_, i, list.back().data());
            } else if (lilv_port_is_a(plugin_, port, control)) {
                controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                // A setting is erased once used, so what remains in wanted afterwards matched no
                // input control port; a setting naming an output control port stays and is
                // reported.
                if (auto it = wanted.find(symbol); it != wanted.end() && isInput) {
                    controls_[i] = it->second;
                    wanted.erase(it);
                }
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin_, port, atomPort)) {
                atoms_[i] = std::make_unique<AtomBuffer>();
                auto* atom = reinterpret_cast<LV2_Atom*>(atoms_[i]->bytes);
                if (isInput) {
                    // An empty sequence: no events.
                    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atom);
                    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                    sequence->atom.type = sequenceType_;
                    sequence->body.unit = 0;
                    sequence->body.pad = 0;
                } else {
                    atomOut_.push_back(atoms_[i].get());
                }
                lilv_instance_connect_port(instance_, i, atom);
            } else {
                // Other kinds are left unconnected, which is allowed only for connection-optional
                // ports; any other ends the loop through ok with an error.
                ok = lilv_port_has_property(plugin_, port, optional);
                if (!ok)
                    fail(label + ": port " + symbol + " is of a kind this host does not connect");
            }
        }
        for (const auto& [symbol, value] : wanted)
            ok = fail(label + ": no input control port " + symbol) && ok;
        // pass() writes into audioIn_[0], so an audio input is needed as well as an output.
        if (audioIn_.empty() || audioOut_.empty())
            ok = fail(label + ": no audio ports");
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(input);
        lilv_node_free(atomPort);
        lilv_node_free(optional);
        if (ok)
            lilv_instance_activate(instance_);
        return ok;
    }

    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<std::vector<float>> audioIn_, audioOut_;
    std::vector<std::unique_ptr<AtomBuffer>> atoms_;
    std::vector<AtomBuffer*> atomOut_;
    LV2_URID sequenceType_ = 0, chunkType_ = 0;
};

// Matches only when argv[argi] is exactly name and a value follows, leaving argi on the value so
// the caller's ++i steps past it; a trailing option without a value falls through to the specs,
// and an unreadable value becomes 0.
bool parseOption(const char* name, int& argi, int argc, char** argv, double& value)
{
    if (std::strcmp(argv[argi], name) != 0 || argi + 1 >= argc)
        return false;
    value = std::strtod(argv[++argi], nullptr);
    return true;
}

// The copy keeps sorting from reordering the caller's per-round values, which the ratios pair by
// round. An even count averages the middle two: {1, 3, 4, 8} gives 3.5; each caller passes runs
// values, at least one.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    Config config;
    std::vector<std::string> specs;
    for (int i = 1; i < argc; ++i) {
        double value = 0.0;
        if (parseOption("--seconds", i, argc, argv, value))
            config.seconds = value;
        else if (parseOption("--rate", i, argc, argv, value))
            config.rate = value;
        else if (parseOption("--block", i, argc, argv, value))
            config.block = int(value);
        else if (parseOption("--runs", i, argc, argv, value))
            config.runs = int(value);
        else if (parseOption("--ratios", i, argc, argv, value))
            config.ratios = int(value);
        else
            specs.emplace_back(argv[i]);
    }
    if (specs.empty() || config.block < 1 || config.block > 8192 || config.runs < 1 || config.ratios < 0 || !(config.seconds > 0.0)) {
        std::fprintf(stderr, "usage: %s [--seconds S] [--rate HZ] [--block N] [--runs R] [--ratios N] LABEL=URI[,sym=value...]...\n",
                     argv[0]);
        return 2;
    }

    UridMap urids;
    LV2_URID_Map map{&urids, &UridMap::callback};
    const int32_t block = config.block;
    const float rate = float(config.rate);
    const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
    // The options point at block and rate, which live until main returns; minimum, maximum and
    // nominal block length are all block, as every run() gets exactly that many frames, and the
    // zero entry ends the list.
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof block, intType, &block},
        {LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof rate, floatType,
         &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    // boundedBlockLength carries no data; it announces that block lengths stay within the given
    // minimum and maximum.
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    std::vector<std::unique_ptr<TimedPlugin>> timed;
    for (const std::string& spec : specs) {
        auto plugin = std::make_unique<TimedPlugin>();
        if (!plugin->open(world, plugins, spec, config, features, urids))
            return 1;
        timed.push_back(std::move(plugin));
    }

    // Trimmed to whole blocks: 10 s at 44100 Hz is 441000 frames, 861 blocks of 512, so 440832
    // frames, and audioSeconds uses the trimmed count to match the audio actually run.
    const size_t frames = size_t(config.seconds * config.rate) / size_t(block) * size_t(block);
    const std::vector<float> left = testSignal(frames, config.rate, 1), right = testSignal(frames, config.rate, 2);
    const double audioSeconds = double(frames) / config.rate;
    std::vector<std::vector<double>> factors(timed.size());
    for (auto& plugin : timed) // one untimed pass: caches, lazy set-up
        plugin->pass(left, right, block);
    // factors[p][run] is round run's factor, so the index lines up across plug-ins for the ratios
    // below.
    for (int run = 0; run < config.runs; ++run)
        for (size_t p = 0; p < timed.size(); ++p)
            factors[p].push_back(audioSeconds / timed[p]->pass(left, right, block));

    std::printf("%-24s %14s %10s %10s\n", "plug-in", "real-time x", "min", "max");
    for (size_t p = 0; p < timed.size(); ++p) {
        auto [lo, hi] = std::minmax_element(factors[p].begin(), factors[p].end());
        std::printf("%-24s %14.1f %10.1f %10.1f\n", timed[p]->label.c_str(), median(factors[p]), *lo, *hi);
    }
    // With --ratios 1 and plug-ins A, B, C this prints A/B and A/C; a ratio above 1 means the
    // first of the pair ran faster.
    for (size_t a = 0; a < std::min(size_t(config.ratios), timed.size()); ++a)
        for (size_t b = config.ratios; b < timed.size(); ++b) {
            std::vector<double> ratios;
            for (int run = 0; run < config.runs; ++run)
                ratios.push_back(factors[a][run] / factors[b][run]);
            std::printf("ratio %s %s %.3f\n", timed[a]->label.c_str(), timed[b]->label.c_str(), median(ratios));
        }
    timed.clear();
    lilv_world_free(world);
    return 0;
}
