#!/usr/bin/env python3
"""Derives which countries make up each region of the channel collection.

Reads the collection's region and country playlists (the copies kept in
tests/data/corpus.tar.xz, or two files given on the command line) and writes
data/region-countries.json: {"region": ["country", ...], ...}, both by the
group titles the playlists use.

How: a channel is listed under a region when one of its countries lies in
that region. So a country belongs to a region when every channel listed
under that country is also listed under the region. The channels that
witness a country are those filed under it alone when it has any, else
those filed under no "International" group, else all of them: a channel of
several countries is listed under the regions of each, and one also filed
under "International" under regions of a wider broadcast area. Countries the country
playlist files under "International" or "Undefined" are no countries and
are left out; regions none of whose channels has a country stay empty.
Prints, for the copies read, how many region entries the table reproduces.
"""
import json
import re
import sys
import tarfile
from collections import Counter, defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NOT_COUNTRIES = {"International", "Undefined"}
GROUP = re.compile(r'group-title="([^"]*)"')


def entries(text):
    """(group title, channel key) per entry; the key is the entry's lines."""
    out = []
    info = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("#EXTINF"):
            info = line
        elif line and not line.startswith("#") and info is not None:
            m = GROUP.search(info)
            group = m.group(1) if m else ""
            out.append((group, GROUP.sub("", info) + "\n" + line))
            info = None
    return out


def read_inputs():
    if len(sys.argv) == 3:
        return Path(sys.argv[1]).read_text("utf-8"), Path(sys.argv[2]).read_text("utf-8")
    with tarfile.open(ROOT / "tests/data/corpus.tar.xz") as tar:
        read = lambda name: tar.extractfile(name).read().decode("utf-8")
        return read("index.region.m3u"), read("index.country.m3u")


def main():
    region_text, country_text = read_inputs()
    regions = entries(region_text)
    countries = entries(country_text)

    regions_of = defaultdict(set)  # channel -> regions it is listed under
    for region, key in regions:
        regions_of[key].add(region)
    countries_of = defaultdict(set)  # channel -> the country groups it is listed under
    for country, key in countries:
        countries_of[key].add(country)
    channels_of = defaultdict(set)  # country -> its channels
    for country, key in countries:
        if country not in NOT_COUNTRIES:
            channels_of[country].add(key)
    # The best witnesses of a country's regions are its channels filed under
    # it alone; then those filed under other countries too, whose regions
    # add up; a channel also filed under "International" is listed under
    # regions for that reason as well and tells least.
    for country, keys in channels_of.items():
        alone = {k for k in keys if countries_of[k] == {country}}
        national = {k for k in keys if not countries_of[k] & NOT_COUNTRIES}
        channels_of[country] = alone or national or keys

    table = {region: [] for region in sorted({r for r, _ in regions})}
    for country in sorted(channels_of):
        inside = set.intersection(*(regions_of[key] for key in channels_of[country]))
        for region in inside:
            table[region].append(country)

    out = ROOT / "data/region-countries.json"
    out.write_text(json.dumps(table, ensure_ascii=False, indent=1, sort_keys=True) + "\n", "utf-8")

    # Agreement: the derived list holds each channel once per region.
    region_of_country = defaultdict(set)
    for region, members in table.items():
        for c in members:
            region_of_country[c].add(region)
    derived = set()
    for key, cs in countries_of.items():
        for c in cs:
            for r in region_of_country.get(c, ()):
                derived.add((r, key))
    real = Counter(regions)
    reproduced = sum(n for pair, n in real.items() if pair in derived)
    distinct_real = len(real)
    print(f"regions: {len(table)}, countries placed: {len(region_of_country)} of {len(channels_of)}")
    print(f"real region entries: {len(regions)} ({distinct_real} distinct region/channel pairs)")
    print(f"reproduced: {reproduced} entries, {len(set(real) & derived)} distinct pairs;"
          f" derived pairs not in the real list: {len(derived - set(real))}")
    missing = Counter(r for (r, k) in set(real) - derived)
    if missing:
        print("pairs not reproduced, by region:", dict(missing.most_common(8)))


if __name__ == "__main__":
    main()
