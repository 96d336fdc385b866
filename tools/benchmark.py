#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Zentiro against fping and ping on the same loopback targets.

Runs inside the private namespace of tests/support/netns-run.sh (see
tools/benchmark.sh): an echo responder process answers 127.1.S.H after a delay
chosen by H, some hosts stay silent, and 127.1.S.255 is the /24's broadcast
address that the system refuses to send to. S is 2, or 2 up to 5 for the
1,020 targets. Writes results/benchmark.md, results/benchmark.dat (and the
long mode's results/benchmark-long.md, the profile mode's results/profile-N.txt
and results/syscalls-N.txt).
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import socket
import threading
import time
import urllib.request

SUBNET = "127.1.2."
# The 1,020 targets: four /24s, each added whole; 127.1.S.H is host key
# (S - 2) * 256 + H throughout.
SUBNETS = ["127.1.2.", "127.1.3.", "127.1.4.", "127.1.5."]
WHOLE_SUBNETS = 1020
DELAYS = [0, 5, 20, 50]  # below 100 ms, where fping and ping print 0.1 ms or finer
SILENT = range(251, 255)
BROADCAST = 255
COUNTS = [1, 16, 64, 255, WHOLE_SUBNETS]
LOAD_COUNTS = [255, WHOLE_SUBNETS]
STRACE_MOST = 255  # system calls are counted up to this many targets
# A compile for the background load: two of these run at nice 19 throughout.
LOAD_SOURCE = """#include <regex>
#include <map>
#include <string>
#include <vector>
#include <iostream>
int main(int argc, char **argv) {
    std::map<std::string, std::vector<std::regex>> table;
    for (int i = 1; i < argc; ++i) table[argv[i]].emplace_back(argv[i]);
    for (auto &entry : table) std::cout << entry.first << entry.second.size() << std::endl;
}
"""
PACKET_DATA = 24  # Zentiro's 32-byte request: 8 of header, 24 of data


def address_of(key):
    return f"{SUBNETS[key // 256]}{key % 256}"


def target_keys(targets):
    if targets == WHOLE_SUBNETS:
        return [s * 256 + h for s in range(len(SUBNETS)) for h in range(1, 256)]
    return list(range(1, targets + 1))


def delay_of(key):
    """The responder's delay for a host in ms; None for a host that never answers."""
    host = key % 256
    if host in SILENT or host == BROADCAST:
        return None
    return DELAYS[(host - 1) % len(DELAYS)]


def refuse_outside_namespace(ping_groups):
    if os.environ.get("ZENTIRO_NETNS") != "1":
        sys.exit("benchmark: refusing to probe outside the private network namespace "
                 "of tests/support/netns-run.sh")
    addresses = subprocess.run(["ip", "-4", "-o", "addr", "show", "dev", "lo"],
                               capture_output=True, text=True, check=True).stdout
    if SUBNET + "3/24" not in addresses:
        sys.exit("benchmark: lo has no 127.1.2.3/24; run through tests/support/netns-run.sh")
    # The further /24s of the 1,020 targets, on the namespace's loopback only.
    for subnet in SUBNETS[1:]:
        if subnet + "3/24" not in addresses:
            subprocess.run(["ip", "addr", "add", subnet + "3/24", "dev", "lo"], check=True)
    # Who may open the ICMP datagram socket in the namespace: every group,
    # as most systems set it, or none ("1 0", a new namespace's own), where
    # even root probes through raw sockets and their filter.
    with open("/proc/sys/net/ipv4/ping_group_range", "w") as groups:
        groups.write(ping_groups)


class Responder:
    def __init__(self, program):
        arguments = [program, "default:reply=0"]
        for key in target_keys(WHOLE_SUBNETS):
            delay = delay_of(key)
            if delay is not None:
                arguments.append(f"{address_of(key)}:delay={delay}")
        # The responder stands for other hosts, which would not share this
        # machine's two cores with 256 probing threads: let it go first.
        # (Without the right to raise its priority, nice warns and runs it as is.)
        arguments = ["nice", "-n", "-15"] + arguments
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "listening":
            sys.exit("benchmark: the echo responder did not start")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


def read_status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else ""
    except OSError:
        pass
    return fields


def run_tool(arguments, seconds):
    """Runs a reference tool for a number of seconds, then stops it as a user
    would (SIGINT). Returns its output lines and CPU, peak RSS and threads."""
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(process.stdout))
    reader.start()
    threads = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(min(1.0, max(0.0, deadline - time.monotonic())))
        threads = max(threads, int(read_status(process.pid).get("Threads", 0) or 0))
    process.send_signal(signal.SIGINT)
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = 0  # reaped above
    reader.join()
    return lines, {
        "cpu_seconds": usage.ru_utime + usage.ru_stime,
        "peak_rss_kb": usage.ru_maxrss,
        "peak_threads": threads,
        "seconds": seconds,
    }


FPING_LINE = re.compile(r"^127\.1\.(\d+)\.(\d+)\s*: \[\d+\], (?:\d+ bytes, ([\d.]+) ms|timed out)")
PING_LINE = re.compile(r"^\d+ bytes from 127\.1\.(\d+)\.(\d+): .*time=([\d.]+) ms")


def parse_reference(lines, pattern):
    """{host key: [rtt ms or None for a timeout]}"""
    samples = {}
    for line in lines:
        match = pattern.match(line)
        if match:
            key = (int(match.group(1)) - 2) * 256 + int(match.group(2))
            rtt = float(match.group(3)) if match.group(3) else None
            samples.setdefault(key, []).append(rtt)
    return samples


def run_zentiro(program, arguments):
    output = subprocess.run([program] + arguments, capture_output=True, text=True)
    if output.returncode != 0:
        sys.exit(f"benchmark: {program} failed:\n{output.stderr}")
    figures, samples, other, states = {}, {}, {}, []
    for line in output.stdout.splitlines():
        parts = line.split()
        if parts[0] == "samples":
            samples[int(parts[1])] = {int(v): int(c) for v, c in (p.split(":") for p in parts[2:])}
        elif parts[0] == "other":
            other[" ".join(parts[2:])] = int(parts[1])
        elif parts[0] == "state":
            states.append((parts[1], dict(p.split("=") for p in parts[2:])))
        else:
            figures[parts[0]] = float(parts[1])
    return figures, samples, other, states


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else None


def reference_rtts(samples):
    """Median reference RTT per delay, from the answering hosts' replies."""
    per_delay = {}
    for host, rtts in samples.items():
        if delay_of(host) is not None:
            per_delay.setdefault(delay_of(host), []).extend(r for r in rtts if r is not None)
    return {delay: median(rtts) for delay, rtts in per_delay.items() if rtts}


def answering(targets):
    return [key for key in target_keys(targets) if delay_of(key) is not None]


def zentiro_row(targets, figures, samples, reference):
    hosts = answering(targets)
    results = sum(sum(samples.get(h, {}).values()) for h in hosts)
    timeouts = sum(c for h in hosts for v, c in samples.get(h, {}).items() if v < 0)
    equal = 0
    largest = 0
    for host in hosts:
        expected = int(reference[delay_of(host)])  # floor of the reference RTT
        for value, count in samples.get(host, {}).items():
            if value == expected:
                equal += count
            if value >= 0:
                largest = max(largest, abs(value - expected))
    total = figures["results"]
    return {
        "tool": "Zentiro",
        "cpu_us": 1e6 * figures["cpu_seconds"] / total if total else float("nan"),
        "gui_us": 1e6 * figures["gui_cpu_seconds"] / total if total else float("nan"),
        "peak_rss_mb": figures["peak_rss_kb"] / 1024,
        "threads": int(figures["peak_threads"]),
        "rate": results / len(hosts) / figures["seconds"],
        "timeouts": timeouts,
        "equal": 100.0 * equal / results if results else float("nan"),
        "largest": largest,
    }


def reference_row(tool, targets, figures, samples, reference):
    hosts = answering(targets)
    total = sum(len(v) for v in samples.values())
    results = sum(len(samples.get(h, [])) for h in hosts)
    timeouts = sum(1 for h in hosts for r in samples.get(h, []) if r is None)
    # The same measure on the tool's own samples: how steady the rig is.
    equal = 0
    largest = 0
    for host in hosts:
        expected = int(reference[delay_of(host)])
        for rtt in samples.get(host, []):
            if rtt is not None:
                equal += int(rtt) == expected
                largest = max(largest, abs(int(rtt) - expected))
    return {
        "tool": tool,
        "cpu_us": 1e6 * figures["cpu_seconds"] / total if total else float("nan"),
        "gui_us": None,
        "peak_rss_mb": figures["peak_rss_kb"] / 1024,
        "threads": figures["peak_threads"],
        "rate": results / len(hosts) / figures["seconds"],
        "timeouts": timeouts,
        "equal": 100.0 * equal / results if results else float("nan"),
        "largest": largest,
    }


def measure(bench, floor, targets, seconds, results, label):
    """Zentiro, then fping, then the floor program where it runs, on the
    same targets; their rows (Zentiro's and fping's first), the reference
    RTTs and Zentiro's figures."""
    addresses = [address_of(key) for key in target_keys(targets)]
    print(f"{targets} targets{label}: Zentiro", flush=True)
    figures, samples, other, _ = run_zentiro(bench, ["probe", str(targets), str(seconds)])
    name = f"zentiro-{targets}{'-load' if label else ''}.samples"
    with open(os.path.join(results, name), "w") as out:
        out.write("# host latency:count...\n")
        for host, values in sorted(samples.items()):
            out.write(f"{host} " + " ".join(f"{v}:{c}" for v, c in sorted(values.items())) + "\n")
    print(f"{targets} targets{label}: fping", flush=True)
    fping_lines, fping = run_tool(
        ["fping", "-l", "-p", "1000", "-i", "1", "-b", str(PACKET_DATA)] + addresses, seconds)
    fping_samples = parse_reference(fping_lines, FPING_LINE)
    reference = reference_rtts(fping_samples)
    zentiro = zentiro_row(targets, figures, samples, reference)
    zentiro["tool"] += label
    fping_row = reference_row("fping" + label, targets, fping, fping_samples, reference)
    if other:
        print("  other debug lines: " + "; ".join(f"{k} ×{v}" for k, v in other.items()))
    tool_rows = [zentiro, fping_row]
    if targets in FLOOR_COUNTS:
        print(f"{targets} targets{label}: floor", flush=True)
        floor_figures, floor_samples, _, _ = run_zentiro(floor, [str(targets), str(seconds)])
        tool_rows.append(zentiro_row(targets, floor_figures, floor_samples, reference))
        tool_rows[-1]["tool"] = FLOOR_TOOL + label
    return tool_rows, reference, figures


# Probing in Zentiro's shape without its code (bench/probe_floor.cpp).
FLOOR_TOOL = "floor: thread per target, socket per probe"
# With 16 targets its figures swing by a factor of ten from run to run, for a
# reason not yet found; with hundreds they are steady.
FLOOR_COUNTS = [255, WHOLE_SUBNETS]
HEADLESS_COUNTS = [255, WHOLE_SUBNETS]
PROBES_LINE = re.compile(r'^zentiro_(probes|replies)_total\{target="127\.1\.(\d+)\.(\d+)",[^}]*\} (\d+)$')


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def scrape_counts(port):
    """{host key: {"probes": n, "replies": n}} from the endpoint."""
    # The namespace's loopback only, never through a proxy.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(f"http://127.0.0.1:{port}/metrics", timeout=10) as reply:
        text = reply.read().decode()
    counts = {}
    for line in text.splitlines():
        match = PROBES_LINE.match(line)
        if match:
            key = (int(match.group(2)) - 2) * 256 + int(match.group(3))
            counts.setdefault(key, {})[match.group(1)] = int(match.group(4))
    return counts


def headless_row(program, targets, seconds, results):
    """zentiro --headless on the same targets: its CPU per probe from the
    probes its own endpoint counted."""
    path = os.path.join(results, f"headless-{targets}.txt")
    with open(path, "w") as out:
        out.write("\n".join(address_of(key) for key in target_keys(targets)) + "\n")
    port = free_port()
    process = subprocess.Popen([program, "--headless", "--metrics-listen", f"127.0.0.1:{port}", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    threads = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(min(1.0, max(0.0, deadline - time.monotonic())))
        threads = max(threads, int(read_status(process.pid).get("Threads", 0) or 0))
    counts = scrape_counts(port)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = 0  # reaped above
    if status != 0:
        sys.exit(f"benchmark: {program} --headless failed:\n{process.stderr.read()}")
    probes = sum(c.get("probes", 0) for c in counts.values())
    hosts = answering(targets)
    answered = sum(counts.get(h, {}).get("probes", 0) for h in hosts)
    replies = sum(counts.get(h, {}).get("replies", 0) for h in hosts)
    return {
        "tool": "Zentiro --headless",
        "cpu_us": 1e6 * (usage.ru_utime + usage.ru_stime) / probes if probes else float("nan"),
        "gui_us": None,
        "peak_rss_mb": usage.ru_maxrss / 1024,
        "threads": threads,
        "rate": answered / len(hosts) / seconds,
        "timeouts": answered - replies,
        "equal": None,
        "largest": None,
    }


# The IPv6 comparison: a ULA prefix routed to the namespace's loopback, where
# the kernel answers every address in it, and an IPv4 /24 beside it.
IPV6_PREFIX = "fd00:7b::"
IPV4_BESIDE = "127.1.6."
PROBES_TOTAL = re.compile(r"^zentiro_probes_total\{[^}]*\} (\d+)$")


def headless_cpu(program, addresses, seconds, path):
    """zentiro --headless on addresses for seconds: CPU per probe (us) and probes."""
    with open(path, "w") as out:
        out.write("\n".join(addresses) + "\n")
    port = free_port()
    process = subprocess.Popen([program, "--headless", "--metrics-listen", f"127.0.0.1:{port}", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(seconds)
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(f"http://127.0.0.1:{port}/metrics", timeout=10) as reply:
        text = reply.read().decode()
    probes = sum(int(m.group(1)) for m in map(PROBES_TOTAL.match, text.splitlines()) if m)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = 0  # reaped above
    if status != 0:
        sys.exit(f"benchmark: {program} --headless failed:\n{process.stderr.read()}")
    return 1e6 * (usage.ru_utime + usage.ru_stime) / probes, probes


def ipv6_comparison(program, targets, seconds, rounds, results):
    """Zentiro --headless on targets IPv4 and as many IPv6 loopback addresses in
    turn, all answered by the kernel: CPU per probe of each family."""
    subprocess.run(["ip", "-6", "route", "replace", "local", IPV6_PREFIX + "/64", "dev", "lo"], check=True)
    for knob in ("/proc/sys/net/ipv4/icmp_echo_ignore_all", "/proc/sys/net/ipv6/icmp/echo_ignore_all"):
        with open(knob, "w") as setting:
            setting.write("0")
    families = {"IPv4": [IPV4_BESIDE + str(h) for h in range(1, targets + 1)],
                "IPv6": [f"{IPV6_PREFIX}{h:x}" for h in range(1, targets + 1)]}
    figures = {family: [] for family in families}
    for round_ in range(rounds):
        for family, addresses in families.items():
            print(f"{targets} {family} targets, round {round_ + 1}", flush=True)
            path = os.path.join(results, f"ipv6-{family}-{targets}.txt")
            figures[family].append(headless_cpu(program, addresses, seconds, path)[0])
    lines = [f"Zentiro --headless, {targets} targets answered by the kernel on the namespace's "
             f"loopback ({IPV4_BESIDE}1- and {IPV6_PREFIX}1-), {seconds} s each, the families in turn, "
             f"{rounds} rounds; CPU (user+sys) per probe, median of the rounds.", "",
             "| Family | CPU per probe (µs) | rounds (µs) |", "|---|---:|---|"]
    for family, values in figures.items():
        lines.append(f"| {family} | {median(values):.1f} | {', '.join(f'{v:.1f}' for v in values)} |")
    ratio = median(figures["IPv6"]) / median(figures["IPv4"])
    lines += ["", f"IPv6 / IPv4: {ratio:.3f}"]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(results, "benchmark-ipv6.md"), "w") as out:
        out.write(text)
    return text


class BackgroundLoad:
    """Two compiler processes at nice 19, compiling over and over."""

    def __init__(self, results):
        self.source = os.path.join(results, "load.cpp")
        self.processes = []

    def __enter__(self):
        with open(self.source, "w") as out:
            out.write(LOAD_SOURCE)
        loop = f"while :; do c++ -O2 -c {self.source} -o /dev/null; done"
        for _ in range(2):
            self.processes.append(subprocess.Popen(["nice", "-n", "19", "sh", "-c", loop],
                                                   start_new_session=True))
        time.sleep(2)  # both compilers running
        return self

    def __exit__(self, *_):
        for process in self.processes:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait()


def profile(bench, responder_program, targets, seconds, results):
    """The top of a perf report (self time by symbol) and the system calls
    per probe, each from a run of its own."""
    data = os.path.join(results, f"perf-{targets}.data")
    text = os.path.join(results, f"profile-{targets}.txt")
    calls = os.path.join(results, f"syscalls-{targets}.txt")
    responder = Responder(responder_program)
    try:
        print(f"{targets} targets: perf record", flush=True)
        figures = run_zentiro("perf", ["record", "-q", "-g", "-o", data, "--", bench, "probe",
                                       str(targets), str(seconds)])[0]
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children",
                                 "--sort", "dso,symbol", "-g", "none", "--percent-limit", "0.7"],
                                capture_output=True, text=True).stdout
        with open(text, "w") as out:
            out.write(f"# {targets} targets, {seconds} s, {int(figures['results'])} results\n")
            out.write("\n".join(l for l in report.splitlines() if l and not l.startswith("#")))
            out.write("\n")
        # Tracing a thousand threads' start and end takes many minutes.
        if targets <= STRACE_MOST:
            print(f"{targets} targets: strace -c -f", flush=True)
            figures = run_zentiro("strace", ["-c", "-f", "-o", calls, bench, "probe",
                                             str(targets), str(seconds)])[0]
            per_probe(calls, figures["results"])
    finally:
        responder.stop()
    print(open(text).read())
    if targets <= STRACE_MOST:
        print(open(calls).read())


def per_probe(calls, results):
    """Adds a calls-per-probe column to strace's summary: per echo request
    sent (sendto calls, the refused broadcast included)."""
    lines = open(calls).read().splitlines()
    rows = [line.split() for line in lines]
    sent = next((int(r[3]) for r in rows if len(r) >= 5 and r[-1] == "sendto"), 0)
    out = [f"# {int(results)} results, {sent} requests sent; last column: calls per request"]
    for line, parts in zip(lines, rows):
        if sent and len(parts) >= 5 and parts[3].isdigit():
            out.append(f"{line}  {int(parts[3]) / sent:8.2f}")
        else:
            out.append(line)
    with open(calls, "w") as file:
        file.write("\n".join(out) + "\n")


def cell(value, form):
    return "–" if value is None else form.format(value)


PING_GROUPS = ["0 2147483647"]  # as given on the command line


def write_table(rows, references, gui, stops, seconds, path):
    lines = [
        f"Each tool probes 127.1.2.1 up to 127.1.2.N for {seconds} s (1020: all of 127.1.2.0/24 "
        "up to 127.1.5.0/24, added with the add-all button), one request per target per "
        "second, inside a private network namespace; an echo responder process answers "
        f"after {', '.join(map(str, DELAYS))} ms by host; .251-.254 never answer and .255 is "
        "the broadcast address. CPU is user+sys of the whole process per result (Zentiro: "
        "window, GUI thread and workers; GUI: its GUI thread alone). Accuracy: samples of "
        "answering targets equal to the floor of the reference RTT, fping's median for the "
        "same delay, and the largest difference from it; for fping and ping the floor of "
        "each of their own RTTs against the floor of their own median, which shows how "
        "steady the machine and the responder were. \"compile load\": two compiler "
        "processes at nice 19 run throughout. \"Zentiro --headless\": the program without a "
        "window on the same list, its probes counted by its own metrics endpoint (scraped once "
        "at the end; its accuracy columns need the samples only the window's benchmark has). "
        f"\"{FLOOR_TOOL}\" (255 and 1020 targets): bench/probe_floor.cpp, the same probing "
        "without Zentiro's code (a thread per target, each probe's own ICMP datagram socket with "
        "the kernel's stamps, one wake of a main thread per result), which shows what that shape "
        "costs on this machine. fping's -i 1 spaces its requests at least 1 ms "
        "apart, so at 1020 targets it sends fewer than one per target per second. "
        f"net.ipv4.ping_group_range in the namespace: \"{PING_GROUPS[0]}\".",
        "",
        "| Targets | Tool | CPU per probe (µs) | of it GUI thread (µs) | Peak RSS (MB) | Threads "
        "| Results per answering target per s | Timeouts of answering targets "
        "| Samples = floor(reference) | Largest difference (ms) |",
        "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for targets, row in rows:
        lines.append(
            f"| {targets} | {row['tool']} | {row['cpu_us']:.1f} | {cell(row['gui_us'], '{:.1f}')} "
            f"| {row['peak_rss_mb']:.1f} | {row['threads']} | {row['rate']:.3f} | {row['timeouts']} "
            f"| {cell(row['equal'], '{:.2f} %')} | {cell(row['largest'], '{}')} |")
    lines += ["", "Reference RTTs (median, ms) by responder delay:", "",
              "| Targets | Tool | " + " | ".join(f"{d} ms" for d in DELAYS) + " |",
              "|---:|---|" + "---:|" * len(DELAYS)]
    for (targets, tool), medians in references:
        lines.append(f"| {targets} | {tool} | "
                     + " | ".join(cell(medians.get(d), "{:.3f}") for d in DELAYS) + " |")
    labels = [
        ("gui_add_all_ms", "add all 255 rows"),
        ("gui_pin_ms", "pin row 200 of 255"),
        ("gui_start_ms", "start with 255 rows"),
        ("gui_longest_stall_ms", "longest event-loop stall while probing 255"),
        ("gui_stop_ms", "stop with 255 rows"),
        ("gui_close_ms", "close (destroy) the window while probing 255"),
    ]
    lines += ["", "GUI-thread operations with 255 rows (ms, including the events they cause):", "",
              "| Operation | 250 answering | none answering |", "|---|---:|---:|"]
    for key, label in labels:
        lines.append(f"| {label} | {gui['answering'].get(key, float('nan')):.1f} "
                     f"| {gui['silent'].get(key, float('nan')):.1f} |")
    lines += ["", "Stop and close while probing (ms): the stop button's click, until every worker "
              "thread has ended, and closing (destroying) the window 3 s after a new start:", "",
              "| Targets | stop click | threads gone | close |", "|---:|---:|---:|---:|"]
    for targets, figures in stops:
        lines.append(f"| {targets} | {figures.get('stop_ms', float('nan')):.1f} "
                     f"| {figures.get('stopped_ms', float('nan')):.1f} "
                     f"| {figures.get('close_ms', float('nan')):.1f} |")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--long", type=int, default=0, metavar="SECONDS")
    parser.add_argument("--ping-groups", default="0 2147483647",
                        help='net.ipv4.ping_group_range in the namespace; "1 0" for raw sockets')
    parser.add_argument("--counts", default=",".join(map(str, COUNTS)),
                        help="target counts to measure, e.g. 255,1020")
    parser.add_argument("--load", action="store_true",
                        help="also measure under two compiler processes at nice 19")
    parser.add_argument("--profile", type=int, default=0, metavar="TARGETS",
                        help="perf profile and system-call counts for TARGETS")
    parser.add_argument("--ipv6", type=int, default=0, metavar="TARGETS",
                        help="CPU per probe of TARGETS IPv4 and IPv6 loopback targets, headless")
    parser.add_argument("--rounds", type=int, default=3, help="rounds of --ipv6")
    options = parser.parse_args()
    refuse_outside_namespace(options.ping_groups)
    PING_GROUPS[0] = options.ping_groups
    counts = [int(c) for c in options.counts.split(",")]

    bench = os.path.join(options.build, "bench", "zentiro_bench_probing")
    floor = os.path.join(options.build, "bench", "zentiro_probe_floor")
    responder_program = os.path.join(options.build, "tests", "zentiro_echoresponder")
    program = os.path.join(options.build, "zentiro")
    os.makedirs(options.results, exist_ok=True)

    if options.long:
        responder = Responder(responder_program)
        try:
            print(f"long run: 255 targets for {options.long} s", flush=True)
            figures, samples, _, states = run_zentiro(bench, ["probe", "255", str(options.long), "long"])
        finally:
            responder.stop()
        lines = [f"Zentiro probing 127.1.2.1-255 for {options.long} s "
                 "(start: 10 s after pressing start; end: just before stop). Open fds while "
                 "probing include the socket of each probe in flight, at most one per worker.", "",
                 "| When | RSS (MB) | Threads | Open fds |", "|---|---:|---:|---:|"]
        for when, values in states:
            lines.append(f"| {when} | {int(values['rss_kb']) / 1024:.1f} | {values['threads']} "
                         f"| {values['fds']} |")
        timeouts = sum(c for h in answering(255) for v, c in samples.get(h, {}).items() if v < 0)
        lines += ["", f"Results: {int(figures['results'])}; Timeouts of answering targets: {timeouts}; "
                  f"peak RSS {figures['peak_rss_kb'] / 1024:.1f} MB; stop took {figures['stop_ms']:.1f} ms."]
        text = "\n".join(lines) + "\n"
        with open(os.path.join(options.results, "benchmark-long.md"), "w") as out:
            out.write(text)
        print(text)
        return

    if options.profile:
        profile(bench, responder_program, options.profile, options.seconds, options.results)
        return

    if options.ipv6:
        print(ipv6_comparison(program, options.ipv6, options.seconds, options.rounds, options.results))
        return

    rows, references, plot, stops = [], [], [], []
    responder = Responder(responder_program)
    try:
        for targets in counts:
            tool_rows, reference, figures = measure(
                bench, floor, targets, options.seconds, options.results, "")
            rows += [(targets, row) for row in tool_rows]
            references.append(((targets, "fping"), reference))
            plot.append((targets, tool_rows[0]["cpu_us"], tool_rows[1]["cpu_us"]))
            stops.append((targets, figures))
            if targets in HEADLESS_COUNTS:
                print(f"{targets} targets: Zentiro --headless", flush=True)
                rows.append((targets, headless_row(program, targets, options.seconds, options.results)))
            if targets == 1:
                print("1 target: ping", flush=True)
                ping_lines, ping = run_tool(
                    ["ping", "-n", "-i", "1", "-s", str(PACKET_DATA), SUBNET + "1"], options.seconds)
                ping_samples = parse_reference(ping_lines, PING_LINE)
                ping_reference = reference_rtts(ping_samples)
                rows.append((targets, reference_row("ping", targets, ping, ping_samples, ping_reference)))
                references.append(((targets, "ping"), ping_reference))
        if options.load:
            with BackgroundLoad(options.results):
                for targets in [c for c in LOAD_COUNTS if c in counts]:
                    tool_rows, reference, _ = measure(
                        bench, floor, targets, options.seconds, options.results, ", compile load")
                    rows += [(targets, row) for row in tool_rows]
                    references.append(((targets, "fping, compile load"), reference))
        print("GUI-thread operations, 250 answering", flush=True)
        gui = {"answering": run_zentiro(bench, ["gui", "5"])[0]}
    finally:
        responder.stop()
    print("GUI-thread operations, none answering", flush=True)
    gui["silent"] = run_zentiro(bench, ["gui", "5"])[0]

    with open(os.path.join(options.results, "benchmark.dat"), "w") as out:
        out.write("# targets zentiro_cpu_us_per_probe fping_cpu_us_per_probe\n")
        for targets, zentiro_cpu, fping_cpu in plot:
            out.write(f"{targets} {zentiro_cpu:.2f} {fping_cpu:.2f}\n")
    print(write_table(rows, references, gui, stops, options.seconds,
                      os.path.join(options.results, "benchmark.md")))


if __name__ == "__main__":
    main()
