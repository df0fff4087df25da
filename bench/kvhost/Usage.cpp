#include "bench/kvhost/Usage.h"

#include "bench/kvhost/Languages.h"

namespace kv::host {

namespace {
// `text` broken at its ", " into lines of at most `width` characters, indented by `indent`.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out, line(indent, ' ');
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = text.find(", ", at);
    next = next == std::string::npos ? text.size() : next + 2;
    std::string word = text.substr(at, next - at);
    if (line.size() + word.size() > width && line.size() > indent) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line.assign(indent, ' ');
    }
    line += word;
    at = next;
  }
  return out + line + "\n";
}
}  // namespace

std::string usageText() {
  return "usage: kvhost run NETLIST --meter time|freq --out DIR [OPTIONS...]   one meter run (kvhost run --help)\n"
         "       kvhost open NETLIST                 the host window, the meters opened by hand\n"
         "       kvhost export NAME.Osc --out FILE.csv   a time meter's recording as CSV\n"
         "       kvhost texts                        the meter's texts in its interface languages\n"
         "       kvhost COMMAND --help               what COMMAND does and takes\n";
}

std::string commandUsage(std::string_view command) {
  if (command == "run")
    return "usage: kvhost run NETLIST --meter time|freq --out DIR [OPTIONS...]\n"
           "\n"
           "Runs one meter of NETLIST (a SPICE netlist; a meter is a zero-volt source VINS<rank>) through a\n"
           "whole measurement, turning its knobs and clicking its buttons as a user would, and writes into DIR:\n"
           "points.csv (every point of the run), screen.csv (the points of the last screen), meter.png (the\n"
           "meter window at the end), journal.txt (every text the host received) and, from the time meter,\n"
           "recording.Osc (the run's recording, for kvhost export). Paths are taken from the current folder.\n"
           "Exit status: 0 for a normal end, 1 with a one-line reason, 2 for a bad command line.\n"
           "\n"
           "  --meter time|freq        the time-domain meter, or the frequency meter (120 points from 1 Hz)\n"
           "  --out DIR                the folder for the files (made when missing)\n"
           "  --rank N                 the meter VINS<N> (default: the netlist's first meter)\n"
           "  --timebase 1mS           time a division, a position of the meter's knob: 5S 2S 1S 500mS … 20nS,\n"
           "                           or off (the external time base); default from .tran, else 1mS\n"
           "  --end TIME               simulated time at which the run ends, a whole number of microseconds:\n"
           "                           HH:MM:SS:UUUUUU, or seconds with or without a prefix (5ms, 1.25ms, 0.02);\n"
           "                           default .tran's TSTOP, else one screen (twelve divisions)\n"
           "  --range 5 A|auto         current a division: 5 A 1 A .5 A … 10nA, and the divided ranges 5nA …\n"
           "                           .01fA (5A and 5 A alike); auto (the default): the range that fits the\n"
           "                           points, turned on the knob after the run, and said\n"
           "  --log                    the logarithmic display\n"
           "  --cyclic                 the cyclic display, in place of scrolling (time meter)\n"
           "  --freq-range hz|Khz|Mhz|Ghz|Thz\n"
           "                           the sweep's top frequency: 1 kHz, 1 MHz, 1 GHz, 1 THz, 1 PHz\n"
           "                           (frequency meter); default from .ac, else Khz\n"
           "  --linear                 a linear frequency axis, in place of the logarithmic (frequency meter)\n"
           "  --lang N                 the interface language (default 9):\n" + wrapped(languageList(), 27, 100) +
           "  --param K=V              element K of the host's parameter vector, repeatable; 30 is the\n"
           "                           recording limit in MiB (default 10)\n"
           "  --accept-cut             keep the points of a recording cut at its size limit, in place of failing\n"
           "                           (a recording stopped by a full disk always fails, with the system's reason)\n"
           "  --markers T1[,T2]        markers A and B on the points nearest T1 and T2: times on the time meter\n"
           "                           (1ms, 0.001), frequencies on the frequency meter (2kHz, 2000); with\n"
           "                           --measure their readings are printed\n"
           "  --reference NETLIST      run NETLIST first in the same window and hold its trace as the reference\n"
           "  --measure                print the screen's measurements\n"
           "  --spectrum               the spectrum of the run's recording: spectrum.csv and spectrum.png (the\n"
           "                           spectrum window); with --measure its figures are printed (time meter)\n"
           "  --trigger rise|fall,LEVEL  the cyclic display triggered on that edge at LEVEL amperes (rise,2mA;\n"
           "                           implies --cyclic)\n"
           "  --labels                 the scale labels on the screen in meter.png\n"
           "  --timeout SECONDS        stop the run after that long and fail (90, 90s, 10min, 2h); no limit\n"
           "                           without it\n"
           "  --components FOLDER      the component libraries that FOLDER beside kvhost.exe holds in place of\n"
           "                           those of the same name (pascal: the Object Pascal set)\n"
           "  -h, --help               this text\n"
           "\n"
           "µ may be written u (500uS, 10uA). A .tran line of the netlist gives --end (TSTOP) and --timebase\n"
           "(the shortest whose twelve divisions hold TSTOP), a .ac line --freq-range (the lowest that reaches\n"
           "FSTOP), where they are not given; the other values of both lines are not used. A run that takes\n"
           "more than two seconds reports its progress on stderr.\n";
  if (command == "open")
    return "usage: kvhost open NETLIST\n"
           "\n"
           "The host window on the display, with one button per meter of NETLIST; the meters are opened and\n"
           "worked by hand. Prints the journal when the window is closed.\n";
  if (command == "export")
    return "usage: kvhost export NAME.Osc --out FILE.csv\n"
           "\n"
           "A time meter's recording file (the recording.Osc that kvhost run leaves in its DIR) as CSV: a\n"
           "time_s,current_A row per record, in full precision. It takes what the meter's playback takes: a\n"
           "trailing fragment shorter than a record (what a full disk or a crash leaves) is left out with a\n"
           "notice. A damaged file (a time, time per division or current that no run writes) is refused with\n"
           "the record where it breaks. Paths are taken from the current folder.\n";
  if (command == "texts")
    return "usage: kvhost texts\n"
           "\n"
           "The meter's name, printed lines and identity texts in each of its interface languages, a\n"
           "tab-separated row per language, then the journal.\n";
  return {};
}

bool isHelpWord(std::string_view word) { return word == "-h" || word == "--help"; }

}  // namespace kv::host
