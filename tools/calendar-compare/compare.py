#!/usr/bin/python3
"""Holds the calendar reader against an independent one, occurrence by occurrence.

    tools/calendar-compare/compare.py --ours build/tools/calendar-compare/calendar-compare \
        tools/calendar-compare/corpus tests/fixtures/calendars [--invite] [FILE|FOLDER...]

Each .ics file is read by the project's reader (the calendar-compare program) and by the
reference below, with the computer in Europe/Berlin and in America/New_York, over two
years from the first event's start and over 2026-2027. The occurrences of each event
(UID) are compared as UTC start and end plus title (all-day ones as the days they cover);
every event that differs is printed with both readings, then the totals (events, and
occurrences found by both or by one only). --invite compares the invitation an e-mail
shows (the first event's start and end) too. The corpus holds files in the forms
calendar programs, servers and feeds write.

The reference reads lines and parameters with Python's icalendar and follows rules with
dateutil, as RFC 5545 says: DTSTART is the first instance and counts towards COUNT; rules
(several make one set) are stepped in the wall-clock time of DTSTART's zone; RDATE
(dates, times, periods) adds, EXDATE removes (a date in a timed series, the whole day, as
libical does); RECURRENCE-ID replaces an instance (for a series of days, that day's;
RANGE=THISANDFUTURE moves the later ones alike); of copies of one UID and RECURRENCE-ID
the higher SEQUENCE, then the later DTSTAMP wins; cancelled events are not shown. An
EXDATE or RECURRENCE-ID in UTC names a clock reading of a floating series, and a floating
one a clock reading of a series in a zone, as UNTIL does. A yearly rule by week number
without BYDAY, BYMONTHDAY or BYYEARDAY takes DTSTART's day of the week, as RFC 5545 takes
from DTSTART what a rule leaves out (dateutil would take every day of the week). A TZID that names a place the IANA database
knows (an Area/Location name or a link to one, not an abbreviation it keeps as one fixed
offset such as EST), or a path beginning with "/" that ends in one, is that zone, whatever
the file defines; else it is the file's
VTIMEZONE (dateutil's tzical, which counts each observance's DTSTART as its first onset),
unless that gives the offsets of the IANA or Windows zone of that name over the years it
tells of (from a year ago to two years ahead, or its last year of changes), which then
holds; else an IANA or Windows name, else the IANA name ending a path; floating times are
read in X-WR-TIMEZONE, else the computer's zone.
A time in a clock-change gap uses the offset before it, a repeated one is the first
(PEP 495 fold=0 does both). Where it reads a file otherwise than the project on purpose
(a rule with spaces, blank lines inside a folded line), the difference is printed too.
"""
import argparse
import collections
import datetime as dt
import io
import json
import os
import re
import subprocess
import sys
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError

from dateutil import rrule as du_rrule
from dateutil import tz as du_tz
from icalendar.parser import Contentline, Contentlines
from icalendar.prop import vDuration, vText
from icalendar.windows_to_olson import WINDOWS_TO_OLSON

UTC = dt.timezone.utc
ZONES = ("Europe/Berlin", "America/New_York")
FIXED_WINDOW = (2026, 2)  # first year, years


# ---- lines and components ----

class Prop:
    def __init__(self, name, params, value):
        self.name, self.params, self.value = name, params, value

    def param(self, key):
        v = self.params.get(key)
        if isinstance(v, list):
            v = ",".join(v)
        return v


class Comp:
    def __init__(self, name):
        self.name, self.props, self.subs = name, [], []

    def all(self, name):
        return [p for p in self.props if p.name == name]

    def first(self, name):
        found = self.all(name)
        return found[0] if found else None

    def last(self, name):
        found = self.all(name)
        return found[-1] if found else None


def components(text):
    """The top-level components; END closes the innermost open one whatever it names."""
    roots, stack = [], []
    for line in Contentlines.from_ical(text):
        if not line:
            continue
        try:
            name, params, value = Contentline(line).parts()
        except ValueError:
            continue
        name = name.upper()
        if name == "BEGIN":
            stack.append(Comp(value.strip().upper()))
        elif name == "END":
            if stack:
                done = stack.pop()
                (stack[-1].subs if stack else roots).append(done)
        elif stack:
            stack[-1].props.append(Prop(name, params, value))
    while stack:  # cut off: what was read stands
        done = stack.pop()
        (stack[-1].subs if stack else roots).append(done)
    return roots


def merged(roots):
    """The calendars of a file as one: a file may hold several, one after the other."""
    calendars = [c for c in roots if c.name == "VCALENDAR"]
    if not calendars:
        return None
    one = Comp("VCALENDAR")
    for c in calendars:
        one.props += c.props
        one.subs += c.subs
    return one


# ---- zones ----

def zoneinfo(name):
    try:
        return ZoneInfo(name)
    except (ZoneInfoNotFoundError, ValueError, IsADirectoryError, OSError):
        return None


def vtimezone_text(comp):
    """A VTIMEZONE cut down to what dateutil's tzical accepts."""
    out = ["BEGIN:VTIMEZONE", "TZID:x"]
    for sub in comp.subs:
        if sub.name not in ("STANDARD", "DAYLIGHT"):
            continue
        out.append("BEGIN:" + sub.name)
        for p in sub.props:
            if p.name in ("DTSTART", "TZOFFSETFROM", "TZOFFSETTO", "RRULE", "RDATE"):
                out.append(p.name + ":" + p.value.strip())
        out.append("END:" + sub.name)
    out.append("END:VTIMEZONE")
    return "\n".join(out)


def names_place(name):
    """An Area/Location name or a link the database knows (Europe/Moscow, US/Eastern, Japan),
    not an abbreviation it keeps as one fixed offset (EST, MST, HST)."""
    zone = zoneinfo(name)
    if zone is None:
        return False
    if "/" in name:
        return True
    offsets = {dt.datetime(year, month, 1, tzinfo=UTC).astimezone(zone).utcoffset()
               for year in range(1800, 2101) for month in (1, 7)}
    return len(offsets) > 1


def path_tails(name):
    """The names a path ends in, longest first ("America/New_York", "New_York")."""
    parts = name.split("/")
    return ["/".join(parts[i:]) for i in range(1, min(len(parts), 9))]


def names_place_or_its_path(name):
    """A place name, or a registry path ("/mozilla.org/20070129_1/America/New_York") ending in one."""
    return names_place(name) or (name.startswith("/") and any(names_place(t) for t in path_tails(name)))


def database_zone(name):
    return zoneinfo(name) or (zoneinfo(WINDOWS_TO_OLSON[name]) if name in WINDOWS_TO_OLSON else None)


def copies(defined, database, now):
    """Whether a definition gives the database zone's offsets over the years it tells of."""
    year = dt.timedelta(days=366)
    lo, hi = now - year, now + 2 * year
    firsts, lasts, ongoing = [], [], False
    for comp in getattr(defined, "_comps", []):
        if comp.tzoffsetfrom == comp.tzoffsetto:
            continue  # a change of name alone
        onset = lambda local: (local - comp.tzoffsetfrom).replace(tzinfo=UTC)
        first = comp.rrule.after(dt.datetime(1, 1, 1), inc=True)
        if first is None:
            continue
        firsts.append(onset(first))
        if comp.rrule.after((hi - comp.tzoffsetfrom).replace(tzinfo=None)) is not None:
            ongoing = True
        last = comp.rrule.before((hi + comp.tzoffsetfrom).replace(tzinfo=None), inc=True)
        if last is not None:
            lasts.append(onset(last))
    if firsts:
        if not ongoing and lasts:
            hi, lo = min(hi, max(lasts)), min(lo, max(lasts) - year)
        lo = max(lo, min(firsts))
    samples, t = [hi], lo
    while t < hi:
        samples.append(t)
        t += dt.timedelta(hours=6)
    return all(t.astimezone(defined).utcoffset() == t.astimezone(database).utcoffset() for t in samples)


class Zones:
    def __init__(self, calendar, local):
        self.local = local
        self.defined = {}
        now = dt.datetime.now(UTC)
        for sub in calendar.subs:
            if sub.name != "VTIMEZONE" or not sub.first("TZID"):
                continue
            tzid = sub.first("TZID").value.strip()
            if tzid in self.defined or names_place_or_its_path(tzid):
                continue
            try:
                zone = du_tz.tzical(io.StringIO(vtimezone_text(sub))).get("x")
            except Exception:
                continue
            database = database_zone(tzid)
            self.defined[tzid] = database if database and copies(zone, database, now) else zone
        self.floating = local
        self.named_floating = False  # X-WR-TIMEZONE names where floating times are
        wr = calendar.first("X-WR-TIMEZONE")
        if wr and self.named(wr.value):
            self.floating = self.named(wr.value)
            self.named_floating = True

    def named(self, tzid):
        name = tzid.strip().strip('"').strip()
        if not name:
            return None
        if name in self.defined:
            return self.defined[name]
        if database_zone(name):
            return database_zone(name)
        for tail in path_tails(name):
            if zoneinfo(tail):
                return zoneinfo(tail)
        return None


def instant(wall, zone):
    """The instant of a wall-clock reading; a skipped one uses the offset before the gap."""
    return wall.replace(tzinfo=zone, fold=0).astimezone(UTC)


class When:
    """A DATE or DATE-TIME value: its wall-clock reading, whether a day, and its zone."""

    def __init__(self, wall, day, zone, floating=False, plain=False):
        self.wall, self.day, self.zone, self.floating = wall, day, zone, floating
        self.plain = plain  # written without Z and without TZID

    def at(self):
        return instant(self.wall, self.zone)


def when(value, tzid, zones):
    v = value.strip()
    m = re.fullmatch(r"(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})([Zz]?))?", v)
    if not m:
        return None
    y, mo, d, h, mi, s, z = m.groups()
    try:
        if h is None:
            return When(dt.datetime(int(y), int(mo), int(d)), True, zones.local)
        wall = dt.datetime(int(y), int(mo), int(d), int(h), int(mi), int(s))
    except ValueError:
        return None
    if z:
        return When(wall, False, UTC)
    zone = zones.named(tzid) if tzid else None
    return When(wall, False, zone or zones.floating, floating=zone is None and not zones.named_floating, plain=not tzid)


def prop_when(p, zones):
    return when(p.value, p.param("TZID"), zones) if p else None


def values(p, zones):
    out = []
    for v in p.value.split(","):
        start, _, rest = v.partition("/")
        w = when(start, p.param("TZID"), zones)
        if w:
            out.append((w, rest))
    return out


# ---- lengths ----

def length_of(event, start, zones):
    """(days, seconds): nominal days and exact seconds."""
    end = prop_when(event.first("DTEND"), zones)
    if end:
        if start.day and end.day:
            return ((end.wall - start.wall).days, 0)
        return (0, (end.at() - start.at()).total_seconds())
    d = event.first("DURATION")
    if d:
        parsed = duration(d.value)
        if parsed is not None:
            return parsed
    return (1, 0) if start.day else (0, 0)


def duration(text):
    try:
        td = vDuration.from_ical(text.strip())
    except Exception:
        return None
    sign = -1 if td < dt.timedelta(0) else 1
    td = abs(td)
    return (sign * td.days, sign * td.seconds)


def end_of(start_wall, zone, length):
    """The end of an occurrence: its days counted on the calendar of its zone, then its seconds."""
    days, seconds = length
    s = instant(start_wall, zone)
    return max(s, instant(start_wall + dt.timedelta(days=days), zone) + dt.timedelta(seconds=seconds))


# ---- expansion ----

def rule_until(rule_text, start, zones):
    """The rule without UNTIL, and a test whether a start passes UNTIL."""
    parts = [p for p in rule_text.strip().split(";") if p]
    until = [p for p in parts if p.upper().startswith("UNTIL=")]
    rest = ";".join(p for p in parts if not p.upper().startswith("UNTIL="))
    if not until:
        return rest, lambda wall, at: True
    u = when(until[-1][6:], None, zones)
    if not u:
        return None, None
    if start.day:
        last = dt.datetime(u.wall.year, u.wall.month, u.wall.day)
        return rest, lambda wall, at: wall <= last
    if u.day:
        last = instant(u.wall, start.zone)
        return rest, lambda wall, at: at <= last
    if u.zone is UTC and not start.floating:
        last = u.at()
        return rest, lambda wall, at: at <= last
    last = instant(u.wall, start.zone)
    return rest, lambda wall, at: at <= last


def rule_walls(rule_text, start, stop_wall):
    """Wall-clock starts of the rule from DTSTART up to stop_wall; COUNT honoured as RFC 5545 says."""
    parts = dict(p.strip().upper().split("=", 1) for p in rule_text.split(";") if "=" in p)
    count = int(parts["COUNT"]) if "COUNT" in parts else None
    text = ";".join(p for p in rule_text.split(";") if not p.strip().upper().startswith("COUNT="))
    if parts.get("FREQ") == "YEARLY" and "BYWEEKNO" in parts and not {"BYDAY", "BYMONTHDAY", "BYYEARDAY"} & set(parts):
        text += ";BYDAY=" + ("MO", "TU", "WE", "TH", "FR", "SA", "SU")[start.wall.weekday()]
    r = du_rrule.rrulestr("RRULE:" + text, dtstart=start.wall, forceset=False)
    made = 0
    first = True
    for steps, wall in enumerate(r):
        if steps > 2_000_000:  # the reference's own bound on a minutely rule from long ago
            return
        if first and wall != start.wall and count is not None:
            count -= 1  # DTSTART counts as the first of a COUNT
        first = False
        if count is not None and made >= count:
            return
        if wall > stop_wall:
            return
        made += 1
        yield wall


class Occurrence:
    def __init__(self, start, end, day, summary):
        self.start, self.end, self.day, self.summary = start, end, day, summary


def cancelled(e):
    return e.first("STATUS") is not None and e.first("STATUS").value.strip().upper() == "CANCELLED"


def expand(master, overrides, zones, lo, hi, local):
    """The occurrences of one event and its overrides that overlap [lo, hi)."""
    start = prop_when(master.first("DTSTART"), zones) if master else None
    summary = lambda e: vText.from_ical(e.first("SUMMARY").value).strip() if e.first("SUMMARY") else ""

    def named_start(w):
        """The series start a value names: a UTC time on a floating series, and a floating
        time on a series in a zone, name the series' clock reading."""
        if start and not w.day and ((start.floating and w.zone is UTC) or w.plain):
            return instant(w.wall, start.zone)
        return w.at()

    key_of = lambda w: w.wall.date() if (start and start.day) else named_start(w)
    found = []
    replaced = {}
    futures = []  # RANGE=THISANDFUTURE: (from, shift of the wall clock or of the instant, override)
    for o in overrides:
        rid = prop_when(o.first("RECURRENCE-ID"), zones)
        if rid is None:
            continue
        if start and (o.first("RECURRENCE-ID").param("RANGE") or "").upper() == "THISANDFUTURE":
            s = prop_when(o.first("DTSTART"), zones)
            if s is not None:
                same = s.zone is rid.zone and s.day == rid.day
                futures.append((named_start(rid), (s.wall - rid.wall) if same else None, (s.at() - named_start(rid)), o, s))
                continue
        replaced[key_of(rid)] = o
    futures.sort(key=lambda f: f[0])
    if master and start and not cancelled(master):
        length = length_of(master, start, zones)
        spare = max([abs(f[2]) for f in futures] + [dt.timedelta(0)]) + dt.timedelta(days=3)
        stop_wall = (hi + spare).astimezone(start.zone if not start.day else local).replace(tzinfo=None)
        starts = [(start.wall, start.zone, length)]
        for rr in master.all("RRULE"):  # several rules make one set
            rest, passes = rule_until(rr.value, start, zones)
            if rest is not None:
                try:
                    for wall in rule_walls(rest, start, stop_wall):
                        if passes(wall, instant(wall, start.zone)):
                            starts.append((wall, start.zone, length))
                        elif wall > start.wall:
                            break
                except (ValueError, TypeError, OverflowError):
                    pass
        for p in master.all("RDATE"):
            for w, rest in values(p, zones):
                ln = length
                if rest:
                    d = duration(rest)
                    e = when(rest, p.param("TZID"), zones) if d is None else None
                    if d is not None:
                        ln = d
                    elif e:
                        ln = (0, max(0, (e.at() - w.at()).total_seconds()))
                starts.append((w.wall, w.zone, ln))
        excluded, excluded_days = set(), set()
        for p in master.all("EXDATE"):
            for w, _ in values(p, zones):
                if w.day and not start.day:
                    excluded_days.add(w.wall.date())  # a whole day of a timed series, as libical reads it
                else:
                    excluded.add(w.wall.date() if start.day else named_start(w))
        seen = set()
        for wall, zone, ln in starts:
            at = instant(wall, zone)
            key = wall.date() if start.day else at
            if at in seen:
                continue
            seen.add(at)
            if key in excluded or key in replaced or wall.date() in excluded_days:
                continue
            source = master
            future = [f for f in futures if f[0] <= at + dt.timedelta(seconds=0.5)]
            if future:
                since, wall_shift, shift, source, s = future[-1]
                if cancelled(source):
                    continue
                ln = length_of(source, s, zones)
                if wall_shift is not None:
                    wall = wall + wall_shift
                    at = instant(wall, zone)
                else:
                    at = at + shift
                    wall = at.astimezone(zone).replace(tzinfo=None)
            found.append(Occurrence(at, end_of(wall, zone, ln), start.day, summary(source)))
    for o in overrides:
        s = prop_when(o.first("DTSTART"), zones)
        if s is None or cancelled(o) or any(f[3] is o for f in futures):
            continue
        found.append(Occurrence(s.at(), end_of(s.wall, s.zone, length_of(o, s, zones)), s.day, summary(o)))
    out = []
    for f in found:
        if (f.end > f.start and f.start < hi and f.end > lo) or (f.end <= f.start and lo <= f.start < hi):
            out.append(f)
    return out


def sequence(e):
    p = e.first("SEQUENCE")
    try:
        return int(p.value.strip()) if p else 0
    except ValueError:
        return 0


def reference(text, local_name, lo, hi):
    local = ZoneInfo(local_name)
    calendar = merged(components(text))
    if calendar is None:
        return None
    zones = Zones(calendar, local)
    events = [c for c in calendar.subs if c.name == "VEVENT"]
    standing = {}
    for place, e in enumerate(events):
        uid = e.first("UID").value.strip() if e.first("UID") and e.first("UID").value.strip() else "file#%d" % (place + 1)
        rid = prop_when(e.first("RECURRENCE-ID"), zones)
        key = (uid, rid.at() if rid else None)
        stamp = prop_when(e.first("DTSTAMP"), zones)
        rank = (sequence(e), stamp.at() if stamp else dt.datetime.min.replace(tzinfo=UTC), place)
        if key not in standing or rank >= standing[key][0]:
            standing[key] = (rank, e)
    by_uid = {}
    for (uid, rid), (_, e) in standing.items():
        entry = by_uid.setdefault(uid, [None, []])
        if rid is None:
            entry[0] = e
        else:
            entry[1].append(e)
    out = {}
    for uid, (master, overrides) in by_uid.items():
        found = expand(master, overrides, zones, lo, hi, local)
        if found:
            out[uid] = sorted(told(f, local) for f in found)
    return out


def told(f, local):
    if f.day:
        return ("day", f.start.astimezone(local).strftime("%Y%m%d"), f.end.astimezone(local).strftime("%Y%m%d"), f.summary)
    return ("time", f.start.strftime("%Y%m%dT%H%M%SZ"), f.end.strftime("%Y%m%dT%H%M%SZ"), f.summary)


# ---- ours ----

def ours(program, path, local_name, lo, hi):
    env = dict(os.environ, TZ=local_name)
    try:
        run = subprocess.run([program, path, str(int(lo.timestamp())), str(int(hi.timestamp()))], env=env,
                             capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return "hang", None
    if run.returncode != 0:
        return "crash %d" % run.returncode, None
    data = json.loads(run.stdout)
    if "error" in data:
        return "error: " + data["error"], {}
    out = {}
    for e in data["events"]:
        out.setdefault(e["uid"], []).append(("day" if e["allDay"] else "time", e["start"], e["end"], e["summary"]))
    return ("" if data["complete"] else "incomplete"), {k: sorted(v) for k, v in out.items()}


# ---- invitations ----

def invite_reference(text, local_name):
    """The first event's start and end, as an invitation shows them."""
    local = ZoneInfo(local_name)
    calendar = merged(components(text))
    if calendar is None:
        return {}
    zones = Zones(calendar, local)
    stack = list(calendar.subs)
    while stack:
        e = stack.pop(0)
        if e.name != "VEVENT":
            stack[:0] = e.subs
            continue
        s, end = prop_when(e.first("DTSTART"), zones), prop_when(e.first("DTEND"), zones)
        if not s or not e.first("UID") or not e.first("UID").value.strip():
            return {}
        fmt = lambda w: w.at().astimezone(local).strftime("%Y%m%d") if s.day else w.at().strftime("%Y%m%dT%H%M%SZ")
        return {"start": fmt(s), "end": fmt(end) if end else None, "allDay": s.day}
    return {}


def invite_ours(program, path, local_name):
    run = subprocess.run([program, "--invite", path], env=dict(os.environ, TZ=local_name), capture_output=True, timeout=60)
    if run.returncode != 0:
        return {"trouble": run.returncode}
    data = json.loads(run.stdout)
    return {k: data[k] for k in ("start", "end", "allDay")} if data else {}


# ---- driver ----

def first_year(text):
    """The year of the first event's start."""
    calendar = merged(components(text))
    years = []
    for e in calendar.subs if calendar else []:
        start = e.first("DTSTART") if e.name == "VEVENT" else None
        if start and re.match(r"\s*\d{4}", start.value):
            years.append(int(start.value.strip()[:4]))
    years = [y for y in years if 1900 < y < 2200]
    return min(years) if years else None


def windows(text, local):
    out = [(FIXED_WINDOW[0], FIXED_WINDOW[1])]
    y = first_year(text)
    if y and y != FIXED_WINDOW[0]:
        out.insert(0, (y, 2))
    return [(dt.datetime(y, 1, 1, tzinfo=local).astimezone(UTC), dt.datetime(y + n, 1, 1, tzinfo=local).astimezone(UTC))
            for y, n in out]


def files(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                for n in sorted(names):
                    if n.lower().endswith(".ics"):
                        yield os.path.join(root, n)
        else:
            yield p


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--ours", required=True, help="the calendar-compare program")
    ap.add_argument("--quiet", action="store_true", help="only the totals")
    ap.add_argument("--invite", action="store_true", help="compare the invitation each file makes too")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    totals = {"events": 0, "agree": 0, "differ": 0, "occurrences agree": 0, "occurrences differ": 0,
              "files": 0, "unread": 0, "trouble": 0}
    for path in files(args.paths):
        raw = open(path, "rb").read()
        text = raw.decode("utf-8", "replace")
        totals["files"] += 1
        for zone in ZONES if args.invite else ():
            a, b = invite_ours(args.ours, path, zone), invite_reference(text, zone)
            totals.setdefault("invites", 0)
            totals.setdefault("invites differ", 0)
            totals["invites"] += 1
            if a != b:
                totals["invites differ"] += 1
                print("INVITE DIFFERS %s [%s]\n   ours: %s\n   ref:  %s" % (path, zone, a, b))
        for zone in ZONES:
            local = ZoneInfo(zone)
            for lo, hi in windows(text, local):
                state, mine = ours(args.ours, path, zone, lo, hi)
                if mine is None or state.startswith(("hang", "crash")):
                    totals["trouble"] += 1
                    print("TROUBLE %s %s: %s" % (path, zone, state))
                    continue
                try:
                    theirs = reference(text, zone, lo, hi)
                except Exception as e:  # the reference's own limits: not ours to judge
                    theirs = None
                    if not args.quiet:
                        print("REFERENCE FAILED %s %s: %r" % (path, zone, e))
                if theirs is None:
                    totals["unread"] += 1
                    continue
                for uid in sorted(set(mine) | set(theirs)):
                    totals["events"] += 1
                    a, b = mine.get(uid, []), theirs.get(uid, [])
                    common = sum((collections.Counter(a) & collections.Counter(b)).values())
                    totals["occurrences agree"] += common
                    totals["occurrences differ"] += len(a) + len(b) - 2 * common
                    if a == b:
                        totals["agree"] += 1
                        continue
                    totals["differ"] += 1
                    if not args.quiet:
                        print("DIFFER %s [%s %s..%s] %s %s" % (path, zone, lo.date(), hi.date(), uid, state))
                        for x in sorted(set(a) - set(b))[:6]:
                            print("   ours only: %s %s..%s %s" % x)
                        for x in sorted(set(b) - set(a))[:6]:
                            print("   ref only:  %s %s..%s %s" % x)
    print(json.dumps(totals))


if __name__ == "__main__":
    main()
