// One controller's tile: its parts, its drawing from a state entry, and its 24 h bar. Shared by
// the board and the machine page. Every text from a controller or a user goes in as text.
"use strict";

import { KINDS, KIND_WORDS, NBSP, clockText, displayName, duration, groupOf, jobTimeText, kindOf, sinceMs }
  from "./format.js";

const SVG = "http://www.w3.org/2000/svg";
const RING_R = 30;
const RING_LENGTH = 2 * Math.PI * RING_R;
const DAY_MS = 24 * 3600 * 1000;
// The timeline's x is seconds from this moment; sliding the window moves one group only.
const ORIGIN_MS = Date.now();

// The server's clock as this page knows it: its offset, its midnight today (where "Today"
// begins), and, while the stream is gone, the time of the last news, at which the clocks stop.
// The current shift ({label, start, end}, null between shifts) comes with them.
export const clock = { offsetMs: 0, dayStart: NaN, frozenAt: NaN, shift: null };

export function el(tag, className, parent) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (parent) parent.appendChild(node);
  return node;
}

export function svg(tag, attributes, parent) {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  parent.appendChild(node);
  return node;
}

function field(list, label) {
  el("dt", null, list).textContent = label;
  return el("dd", null, list);
}

export function makeTile(key) {
  const root = el("article", "tile");
  root.dataset.key = key;
  root.id = `tile-${encodeURIComponent(key)}`;
  const parts = { root };
  // The name opens the machine's page (in the list, the whole row does).
  parts.name = el("a", "name", root);
  const ring = svg("svg", { class: "ring", viewBox: "0 0 76 76", role: "progressbar",
    "aria-valuemin": "0", "aria-valuemax": "100" }, root);
  svg("circle", { class: "track", cx: "38", cy: "38", r: String(RING_R) }, ring);
  parts.bar = svg("circle", { class: "bar", cx: "38", cy: "38", r: String(RING_R),
    "stroke-dasharray": String(RING_LENGTH), "stroke-dashoffset": String(RING_LENGTH) }, ring);
  parts.percent = svg("text", { x: "38", y: "38" }, ring);
  parts.ring = ring;
  parts.address = el("div", "address", root);
  parts.state = el("div", "state", root);
  parts.since = el("div", "since", root);
  // The list's row: the time in the state alone, and the progress as a number.
  parts.inState = el("div", "in-state", root);
  parts.progress = el("div", "progress", root);
  const list = el("dl", null, root);
  parts.file = field(list, "File");
  parts.jobTime = field(list, "Job time");
  parts.jobs = field(list, "Jobs");
  parts.link = field(list, "Link");
  parts.timeline = svg("svg", { class: "timeline", viewBox: "0 0 86400 1", preserveAspectRatio: "none",
    role: "img", "aria-label": "Last 24 hours" }, root);
  parts.segments = svg("g", {}, parts.timeline);
  parts.open = svg("rect", { y: "0", height: "1", width: "0" }, parts.segments);
  parts.today = el("div", "today", root);
  parts.shift = el("div", "shift", root);
  return parts;
}

function xOf(ms) {
  return (ms - ORIGIN_MS) / 1000;
}

// A finished interval ({start, end, state}), in time order; one already there (the same one from
// the API and from the stream) is not added twice.
export function addInterval(tile, interval) {
  const s = Date.parse(interval.start);
  const e = Date.parse(interval.end);
  if (isNaN(s) || isNaN(e) || e < s || !KINDS.includes(interval.state)) return;
  const list = tile.intervals;
  let i = list.length;
  while (i > 0 && list[i - 1].s > s) i -= 1;
  const before = list[i - 1];
  if (before && before.s <= s && before.e >= e) return;
  let item = before;
  if (before && before.e === s && before.state === interval.state && (i === list.length || list[i].s >= e)) {
    before.e = e;
  } else {
    item = { s, e, state: interval.state };
    item.node = document.createElementNS(SVG, "rect");
    item.node.setAttribute("y", "0");
    item.node.setAttribute("height", "1");
    item.node.setAttribute("data-state", interval.state);
    tile.parts.segments.insertBefore(item.node, tile.parts.open);
    list.splice(i, 0, item);
    // The API's joined interval after the stream's part of it: the part goes.
    while (i + 1 < list.length && list[i + 1].e <= e) list.splice(i + 1, 1)[0].node.remove();
  }
  item.node.setAttribute("x", String(xOf(item.s)));
  item.node.setAttribute("width", String((item.e - item.s) / 1000));
}

export async function loadTimeline(tile) {
  try {
    const response = await fetch(`/api/controllers/${encodeURIComponent(tile.key)}/timeline`);
    if (!response.ok) return;
    const timeline = await response.json();
    for (const interval of timeline.intervals) if (interval.end != null) addInterval(tile, interval);
    drawTimeline(tile);
  } catch (error) {
    console.warn("dashboard: no timeline", error);
  }
}

// The window slides with the clock; the open interval grows; today's share follows.
export function drawTimeline(tile) {
  const now = serverNow();
  const p = tile.parts;
  const list = tile.intervals;
  while (list.length > 0 && list[0].e < now - DAY_MS) list.shift().node.remove();
  p.segments.setAttribute("transform", `translate(${-xOf(now - DAY_MS)} 0)`);
  const current = tile.entry.current_interval;
  let openStart = current ? Date.parse(current.start) : NaN;
  if (list.length > 0) openStart = Math.max(openStart, list[list.length - 1].e);
  // Its start may lie a moment ahead of this clock: it is there, not yet wide.
  const open = current && KINDS.includes(current.state) && !isNaN(openStart);
  if (open) {
    p.open.setAttribute("data-state", current.state);
    p.open.setAttribute("x", String(xOf(openStart)));
    const end = current.end == null ? now : Date.parse(current.end);
    p.open.setAttribute("width", String(Math.max(0, end - openStart) / 1000));
  } else {
    p.open.removeAttribute("data-state");
    p.open.setAttribute("width", "0");
  }
  // Today's totals come from the server (they cover the whole day, beyond the kept intervals);
  // the open interval grows them here.
  const today = tile.entry.today_seconds || {};
  let observed = (today.observed || 0) * 1000;
  let machining = (today.machining || 0) * 1000;
  const counted = tile.receivedServer;
  if (current && current.end == null && !isNaN(clock.dayStart)) {
    const from = counted < clock.dayStart ? Math.max(clock.dayStart, openStart) : counted;
    if (counted < clock.dayStart) observed = machining = 0; // a new day since the entry came
    const part = Math.max(0, now - from);
    observed += part;
    if (current.state === "machining") machining += part;
  }
  p.today.textContent = observed > 0 ? `Today: ${Math.round((100 * machining) / observed)}${NBSP}% machining`
    : "Today: not observed";
  p.shift.textContent = shiftText(shiftFigures(tile, now));
}

// The current shift's figures (the day's without shifts) as the server counted them, the open
// interval grown up to now; null between shifts; "ended" once its end has passed, "stale" while
// the machine's figures are of the shift before (the next ones come with its next update).
export function shiftFigures(tile, now) {
  const shift = clock.shift;
  const mine = tile.entry.shift;
  if (!shift) return null;
  const start = Date.parse(shift.start);
  const end = Date.parse(shift.end);
  const figures = { label: shift.label, ended: now >= end, stale: !mine || tile.receivedServer < start,
    jobs: mine ? mine.jobs_done || 0 : 0, observed: mine ? mine.observed * 1000 : 0,
    machining: mine ? mine.machining * 1000 : 0 };
  const current = tile.entry.current_interval;
  if (current && current.end == null && KINDS.includes(current.state)) {
    const part = Math.max(0, Math.min(now, end) - Math.max(tile.receivedServer, start));
    figures.observed += part;
    if (current.state === "machining") figures.machining += part;
  }
  return figures;
}

// "Shift 06:00–14:00: 72 % machining · 5 jobs done"; without shifts the day's done jobs.
export function shiftText(f) {
  if (!f) return "Between shifts";
  if (f.ended) return `Shift ${f.label} ended`;
  if (f.stale) return `Shift ${f.label}: no figures yet`;
  const jobs = `${f.jobs}${NBSP}${f.jobs === 1 ? "job" : "jobs"} done`;
  if (f.label === "today") return `Today: ${jobs}`;
  const share = f.observed > 0 ? `${Math.round((100 * f.machining) / f.observed)}${NBSP}% machining` : "not observed";
  return `Shift ${f.label}: ${share} · ${jobs}`;
}

// The server's clock; stopped at the last news while the stream is gone.
export function serverNow() {
  return isNaN(clock.frozenAt) ? Date.now() + clock.offsetMs : clock.frozenAt;
}

// How long in the state, as the list shows it; what is not known says so.
function inStateText(e) {
  if (e.monitor_down_since) return "unknown";
  if (e.no_answer_yet) return "no answer";
  const since = sinceMs(e);
  return isNaN(since) ? "–" : duration((serverNow() - since) / 1000);
}

// What changes with the clock alone: time in the state and the age of the last reply.
export function drawTimes(tile) {
  const e = tile.entry;
  const p = tile.parts;
  if (e.monitor_down_since) {
    p.since.textContent = `Last known: ${e.state_text || e.state || "–"}`;
  } else if (e.no_answer_yet) {
    p.since.textContent = "No answer yet – check the address";
  } else if (!e.online && e.offline_since) {
    p.since.textContent = `Offline since ${clockText(e.offline_since)} (${duration((serverNow() - Date.parse(e.offline_since)) / 1000)})`;
  } else if (e.state_since) {
    p.since.textContent = `For ${duration((serverNow() - Date.parse(e.state_since)) / 1000)}`;
  } else {
    p.since.textContent = "";
  }
  p.inState.textContent = inStateText(e);
  const link = e.link || {};
  const parts = [];
  if (e.monitor_down_since) {
    p.link.textContent = "unknown while its monitor is down";
    return;
  }
  if (link.round_trip_ms != null) parts.push(`${link.round_trip_ms.toFixed(1)}${NBSP}ms`);
  if (link.loss_percent != null) parts.push(`${link.loss_percent.toFixed(0)}${NBSP}% lost`);
  if (link.seconds_since_reply != null) {
    // Replies go on while online (the figure is as fresh as the last update); not while offline.
    const age = link.seconds_since_reply + (e.online ? 0 : (serverNow() - tile.receivedServer) / 1000);
    parts.push(`last reply ${age.toFixed(age < 10 ? 1 : 0)}${NBSP}s ago`);
  }
  p.link.textContent = parts.length ? parts.join(" · ") : "no reply yet";
}

export function draw(tile) {
  const e = tile.entry;
  const p = tile.parts;
  const kind = kindOf(e);
  p.root.dataset.state = kind;
  p.root.dataset.controller = e.controller || "";
  // The machine's name when the user gave one (NAME=ADDRESS), with the controller beside the address.
  p.name.textContent = displayName(e, tile.key);
  p.name.href = `/machines/${encodeURIComponent(e.controller || e.address || tile.key)}`;
  p.root.setAttribute("aria-label", `${p.name.textContent}: ${KIND_WORDS[kind] || kind}`);
  const under = [groupOf(e), ...(e.machine ? [e.controller, e.address] : e.controller ? [e.address] : [])];
  p.address.textContent = under.filter(Boolean).join(" · ");
  if (kind === "monitor_down") p.state.textContent = `Monitor down since ${clockText(e.monitor_down_since, false)}`;
  else if (kind === "offline") p.state.textContent = e.controller && !e.no_answer_yet ? "Offline" : "Connecting...";
  else p.state.textContent = e.state_text;
  const progress = e.progress == null ? 0 : Math.min(100, Math.max(0, e.progress));
  p.bar.setAttribute("stroke-dashoffset", String(RING_LENGTH * (1 - progress / 100)));
  p.percent.textContent = e.progress == null ? "–" : `${progress}%`;
  p.percent.dataset.long = String(p.percent.textContent.length > 3);
  p.progress.textContent = e.progress == null ? "–" : `${progress}${NBSP}%`;
  p.ring.setAttribute("aria-valuenow", String(progress));
  p.file.textContent = e.running_file || "–";
  p.jobTime.textContent = jobTimeText(e.job_time);
  p.jobs.textContent = e.jobs == null ? "–" : String(e.jobs);
  drawTimes(tile);
  drawTimeline(tile);
}
