// The board's order and its needs-you strip. Needs-you first: alarm, tool change, offline (a
// monitor that is down with them: nobody sees that machine), stopped, machining; within each,
// the longest in its state first. The order the user picked stays in the address (?sort=).
"use strict";

import { KIND_WORDS, displayName, duration, groupOf, kindOf, sinceMs } from "./format.js";

const URGENCY = { alarm: 0, tool_change: 1, offline: 2, monitor_down: 2, stopped: 3, machining: 4 };
// Who needs someone now, named in the strip.
const NEEDS_YOU = new Set(["alarm", "tool_change", "offline"]);
export const SORTS = ["urgency", "given", "name"];

export function sortFromAddress() {
  const asked = new URLSearchParams(location.search).get("sort");
  return SORTS.includes(asked) ? asked : "urgency";
}

// The address keeps the order picked, so that a bookmark or a wall screen opens with it.
export function keepSortInAddress(sort) {
  const url = new URL(location.href);
  if (sort === "urgency") url.searchParams.delete("sort");
  else url.searchParams.set("sort", sort);
  history.replaceState(null, "", url);
}

const byName = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

// What the orders compare, worked out once per update of the tile: the board sorts on every
// message, and a floor of hundreds sends many.
export function orderKeys(tile) {
  const r = URGENCY[kindOf(tile.entry)];
  const t = sinceMs(tile.entry);
  tile.rank = r === undefined ? 2 : r;
  tile.since = isNaN(t) ? Infinity : t; // unknown times after the known ones of their kind
  tile.name = displayName(tile.entry, tile.key);
  tile.group = groupOf(tile.entry);
}

export function compare(sort) {
  if (sort === "given") return (a, b) => a.seq - b.seq;
  if (sort === "name") return (a, b) => byName.compare(a.name, b.name) || a.seq - b.seq;
  return (a, b) => a.rank - b.rank || a.since - b.since || a.seq - b.seq;
}

// Puts the nodes into parent in that order, and nothing else; nothing moves when it is so already.
function place(parent, nodes) {
  const children = parent.children;
  if (nodes.length === children.length && nodes.every((n, i) => children[i] === n)) return;
  for (const node of nodes) parent.appendChild(node);
  // What is left before them is not shown here any more.
  while (children.length > nodes.length) children[0].remove();
}

// The tiles in the order, as sections per group (by name, those without one last) when asked;
// the tiles in the order shown.
export function arrange(container, tiles, sort, bySection) {
  const ordered = [...tiles].sort(compare(sort));
  const groups = new Map();
  for (const tile of ordered) {
    const group = bySection ? tile.group : "";
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push(tile);
  }
  if (!bySection || (groups.size === 1 && groups.has(""))) {
    place(container, ordered.map((t) => t.parts.root));
    return ordered;
  }
  const names = [...groups.keys()].sort((a, b) => (a === "") - (b === "") || byName.compare(a, b));
  const sections = names.map((name) => drawSection(container, name, groups.get(name)));
  place(container, sections);
  return names.flatMap((name) => groups.get(name));
}

const sectionOf = new Map(); // group name -> its section element, made once

// "Cell A · 4 machines: 1 alarm, 3 machining", a link that shows the group alone.
function drawSection(container, name, tiles) {
  let section = sectionOf.get(name);
  if (!section) {
    section = document.createElement("section");
    section.className = "group";
    const heading = document.createElement("h2");
    heading.appendChild(document.createElement("a"));
    heading.appendChild(document.createElement("span"));
    section.appendChild(heading);
    const grid = document.createElement("div");
    grid.className = "group-tiles";
    section.appendChild(grid);
    sectionOf.set(name, section);
  }
  section.dataset.group = name;
  const link = section.querySelector("h2 a");
  const url = new URL(location.href);
  url.searchParams.set("group", name);
  link.href = url.pathname + url.search;
  link.textContent = name || "Other machines";
  const counts = new Map();
  for (const tile of tiles) {
    const kind = kindOf(tile.entry);
    counts.set(kind, (counts.get(kind) || 0) + 1);
  }
  const parts = [...counts].map(([kind, n]) => `${n} ${KIND_WORDS[kind] || kind}`);
  section.querySelector("h2 span").textContent =
    ` · ${tiles.length} ${tiles.length === 1 ? "machine" : "machines"}: ${parts.join(", ")}`;
  if (name === "") link.removeAttribute("href");
  place(section.querySelector(".group-tiles"), tiles.map((t) => t.parts.root));
  return section;
}

// The group the address asks for (?group=NAME), or null for every machine.
export function groupFromAddress() {
  return new URLSearchParams(location.search).get("group");
}

// The strip: one item per machine that needs someone, in the board's needs-you order.
export function drawStrip(strip, tiles, now) {
  const needing = [...tiles].filter((t) => NEEDS_YOU.has(kindOf(t.entry))).sort(compare("urgency"));
  const list = strip.querySelector("ol");
  while (list.children.length > needing.length) list.lastChild.remove();
  while (list.children.length < needing.length) {
    const item = document.createElement("li");
    const link = document.createElement("a");
    for (const part of ["who", "what", "when"]) {
      const span = document.createElement("span");
      span.className = part;
      link.appendChild(span);
    }
    item.appendChild(link);
    list.appendChild(item);
  }
  needing.forEach((tile, i) => {
    const item = list.children[i];
    const kind = kindOf(tile.entry);
    const t = sinceMs(tile.entry);
    item.dataset.state = kind;
    item.dataset.key = tile.key;
    const link = item.firstChild;
    link.href = `#tile-${encodeURIComponent(tile.key)}`;
    link.querySelector(".who").textContent = tile.name;
    link.querySelector(".what").textContent = KIND_WORDS[kind];
    link.querySelector(".when").textContent = isNaN(t) ? "" : duration((now - t) / 1000);
  });
  strip.querySelector(".none").hidden = needing.length > 0;
}
