#!/usr/bin/env python3
"""Writes fuzz/seeds/ from small slices of real playlists and from the
shapes the program stores and receives. Every address is rewritten to
127.0.0.1. Run again only to renew the seeds; the output is committed.

usage: make-seeds.py CORPUS_FOLDER
"""
import json, os, re, sys

corpus = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, 'seeds')

ADDRESS = re.compile(rb'\b([a-zA-Z][a-zA-Z0-9+.-]*)://[^/\s"|,?]+')

def local(data: bytes) -> bytes:
    return ADDRESS.sub(lambda m: m.group(1) + b'://127.0.0.1', data)

def write(harness, name, data: bytes):
    folder = os.path.join(out, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)

def head(path, entries, limit=1800):
    """The header and the first entries of a playlist, at most limit bytes."""
    data = open(path, 'rb').read()
    lines = data.splitlines(keepends=True)
    picked, seen = [], 0
    for line in lines:
        if line.startswith(b'#EXTINF'):
            seen += 1
            if seen > entries:
                break
        if sum(map(len, picked)) + len(line) > limit:
            break
        picked.append(line)
    return local(b''.join(picked))

# Playlist bodies: the first byte picks the content-type header (see the
# table in fuzz_playlist_body.cpp): 0 none, 1 mpegurl, 3 utf-16le, 4
# utf-16be, 6 latin1, 9 JSON, 11 JSON in utf-16le.
index = head(os.path.join(corpus, 'index.m3u'), 4)
write('playlist_body', 'index-crlf', b'\x01' + index)
write('playlist_body', 'index-lf', b'\x00' + index.replace(b'\r\n', b'\n'))
write('playlist_body', 'index-cr', b'\x00' + index.replace(b'\r\n', b'\r'))
write('playlist_body', 'index-utf16le', b'\x03' + index.decode().encode('utf-16-le'))
write('playlist_body', 'index-utf16be-bom', b'\x04' + '\ufeff'.encode('utf-16-be') + index.decode().encode('utf-16-be'))
write('playlist_body', 'index-json', b'\x09' + json.dumps(index.decode()).encode())
write('playlist_body', 'index-json-utf16', b'\x0b' + json.dumps(index.decode()).encode('utf-16-le'))
write('playlist_body', 'json-not-text', b'\x0a{"playlist":[1,2]}')
write('playlist_body', 'latin1', b'\x06#EXTM3U\n#EXTINF:-1 group-title="T\xe9l\xe9",Cha\xeene\nhttp://127.0.0.1/a\n')
write('playlist_body', 'free-header', b'\xff' + b'text/plain; charset="utf-8"\n' + index[:400])
write('playlist_body', 'short-entry', b'\x00#EXTM3U\n#EXTINF\nhttp://127.0.0.1/x\n')
for name in ['ipp_base.m3u', 'ipp_kodi.m3u', 'ipp_pipe.m3u', 'ipp_vlcopt.m3u', 'ipytv_m3u_plus_unencoded_logo.m3u',
             'iptvtests_generate_unsorted.m3u', 'iptv-org_2026-08_streams_odd_entries.m3u',
             'derived_bom_crlf_index_head.m3u']:
    write('playlist_body', os.path.splitext(name)[0], b'\x01' + head(os.path.join(corpus, 'edge', name), 6))

# Stored records: even first byte, five fields split at 0xFF; odd, a text.
fields = [b'-1', b'Channel One (1080p) [Geo-blocked]', b'http://127.0.0.1/one.png', b'News;General',
          b'http://127.0.0.1/one.m3u8']
write('stored_record', 'fields', b'\x00' + b'\xff'.join(fields))
write('stored_record', 'fields-odd', b'\x00' + b'\xff'.join([b'', 'Ünï "q" \\ \t'.encode(), b'', '😀'.encode(), b'\x7f']))
record = {'duration': '-1', 'name': 'Channel One', 'logo': '', 'groupTitle': 'Undefined',
          'link': 'http://127.0.0.1/one.m3u8'}
write('stored_record', 'text', b'\x01' + json.dumps(record, separators=(',', ':')).encode())
write('stored_record', 'text-escapes', b'\x01' + json.dumps(dict(record, name='\u00e9\u4e2d\ud83d\ude00\u0000')).encode())
write('stored_record', 'text-number', b'\x01' + json.dumps(dict(record, duration=-1)).encode())
write('stored_record', 'text-array', b'\x01[1,2]')

# Backend answers, shaped like the stand-in server's. Byte 0 picks the
# status (0: 200, 7: 404, 11: 502), byte 1 the content type (1: JSON in
# UTF-8, 2: JSON in UTF-16LE, 5: HTML); see fuzz_backend_documents.cpp.
def document(data, collection='c0c0c0c0c0c0c0c0c0c0'):
    d = {'$id': 'd0d0d0d0d0d0d0d0d0d0', '$collectionId': collection, '$databaseId': 'a1b2c3d4e5f6a7b8c9d0',
         '$createdAt': '2026-08-01T10:00:00.000+00:00', '$updatedAt': '2026-08-01T10:00:00.000+00:00',
         '$permissions': ['read("any")']}
    d.update(data)
    return d
notice = {'msg_type': 'message', 'count': 3, 'title': 'Hello', 'msg': 'A notice', 'img_url': 'http://127.0.0.1/i.png',
          'btn_text': 'Open', 'btn_url': 'http://127.0.0.1/'}
config = {'version': '1.0.0, 1.0.1', 'dev_site_url': 'http://127.0.0.1/dev', 'update_url': 'http://127.0.0.1/up',
          'telegram_url': 'http://127.0.0.1/t'}
ok, json_utf8 = b'\x00', b'\x01'
write('backend_documents', 'listing', ok + json_utf8 + json.dumps({'total': 1, 'documents': [document(notice)]}).encode())
write('backend_documents', 'listing-empty', ok + json_utf8 + b'{"total":0,"documents":[]}')
write('backend_documents', 'listing-nulls', ok + json_utf8 + json.dumps({'total': 2, 'documents': [
    document({'count': None, 'title': None}), document({'count': 9223372036854775807})]}).encode())
write('backend_documents', 'listing-utf16', ok + b'\x02' + json.dumps({'total': 1, 'documents': [document(notice)]},
                                                                     ensure_ascii=False).encode('utf-16-le'))
write('backend_documents', 'config', ok + json_utf8 + json.dumps(document(config)).encode())
write('backend_documents', 'wrong-types', ok + json_utf8 + b'{"total":1.0,"documents":[{"count":"3","$permissions":{}}]}')
write('backend_documents', 'error-404', b'\x07' + json_utf8 + b'{"message":"Document with the requested ID could not be '
                                        b'found.","code":404,"type":"document_not_found","version":"1.6.2"}')
write('backend_documents', 'error-html', b'\x0b\x05<html><body>Bad gateway</body></html>')

# Cookies: even first byte, a set-cookie value; odd, the jar's file.
write('cookies', 'set-cookie', b'\x00a_session=abc; Path=/; HttpOnly')
write('cookies', 'set-cookie-folded', b'\x00a=1,b=2; Expires=Wed, 21 Oct 2099 07:28:00 GMT; Secure\nc=3, d=4')
write('cookies', 'set-cookie-domain', b'\x00a_session_console=x; Domain=127.0.0.1; Max-Age=3600; SameSite=Lax')
write('cookies', 'file', b'\x01a_session=abc; HttpOnly; expires=Wed, 21-Oct-2099 07:28:00 GMT; domain=127.0.0.1; path=/\n'
                         b'b="quoted value"; secure; domain=.127.0.0.1; path=/v1\n')

# Preferences, as QSettings wrote them. Byte 0 picks the case (see
# fuzz_stored_lists.cpp): 0 texts split at 0xFF, 4 one stored value, 6 a
# whole file, 7 texts for QSettings to write.
texts = [json.dumps(record, separators=(',', ':')),
         json.dumps(dict(record, name='Ünïcödé, "quoted"', link='http://127.0.0.1/two.m3u8'), separators=(',', ':'),
                    ensure_ascii=False)]
def ini_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'
favorites = ', '.join(map(ini_string, texts))
write('stored_lists', 'file', b'\x06' + ('[General]\nfavorites=' + favorites + '\nhistory=' + ini_string(texts[1]) +
                                        '\nmsgCount=3\nmsgCountBadge=3\n').encode())
write('stored_lists', 'file-sections', b'\x06' + ('; a comment\r\n[%General]\r\nx=1\r\n[General]\r\nhistory=' +
                                                 ini_string(texts[0]) + '\r\n[Other]\r\nfavorites=@Invalid()\r\n').encode())
write('stored_lists', 'value', b'\x04' + favorites.encode())
write('stored_lists', 'value-escapes', b'\x04"@@at", "\\x41\\0\\x7f\\t", @String(a\\0b)')
write('stored_lists', 'value-variant', b'\x04@Variant(\\0\\0\\0\\vs=n)')
write('stored_lists', 'texts', b'\x00' + b'\xff'.join(t.encode() for t in texts + ['@x', ' a ', 'b,c', '']))
write('stored_lists', 'texts-for-qsettings', b'\x07' + b'\xff'.join(t.encode() for t in texts + ['@x', '\x00\x01;=']))
