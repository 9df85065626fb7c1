#!/usr/bin/env python3
"""Checks a project's localisation: project.json's locale block and the catalogues under locale/.

    python3 tools/l10n_validate.py --project <dir>

Prints one JSON line per finding ("code", "severity", "file", "key" where there is one, "message", "fix") and exits
1 when any is an error, 0 otherwise (warnings only, or nothing to say). Errors are what disables localisation or
loses a message at run time: a locale block without `source`, a source that `supported` does not list, a fallback
or initial locale outside it, a catalogue that is not a JSON object of keys each an object of locale: message, a
message that is not a string or whose braces do not balance, a key without a message in the source locale.
Warnings: a supported locale a key has no message in (it shows the fallback's), a message in a locale that
`supported` does not list, a project with a locale block and no catalogue.
"""
import argparse
import json
import os
import sys

findings = []
defined = {}  # key -> the catalogue that defined it first


def say(severity, code, file, message, fix, key=None):
    line = {'code': code, 'severity': severity, 'file': file, 'message': message, 'fix': fix}
    if key is not None:
        line['key'] = key
    findings.append(line)


def braces_balance(text):
    """True when every { has its } (apostrophe-quoted text aside, as in ICU messages)."""
    depth, quoted, i = 0, False, 0
    while i < len(text):
        c = text[i]
        if c == "'":
            if i + 1 < len(text) and text[i + 1] == "'":
                i += 2
                continue
            quoted = not quoted
        elif not quoted and c == '{':
            depth += 1
        elif not quoted and c == '}':
            depth -= 1
            if depth < 0:
                return False
        i += 1
    return depth == 0


def check_block(block, project_file):
    """The locale tags: (source, supported) or None when localisation is off."""
    if not isinstance(block, dict):
        say('error', 'l10n.locale.invalid', project_file, "'locale' must be an object",
            'write "locale": {"source": "en", "supported": ["en", "fr"]}')
        return None
    source = block.get('source')
    if not isinstance(source, str) or not source:
        say('error', 'l10n.source.missing', project_file,
            'the locale block has no `source`: localisation is disabled',
            'add "source": "<tag>", the locale the catalogues are written in first (e.g. "en")', 'locale.source')
        return None
    supported = block.get('supported', [source])
    if isinstance(supported, str):
        supported = [supported]
    if not isinstance(supported, list) or not all(isinstance(t, str) and t for t in supported):
        say('error', 'l10n.supported.invalid', project_file, "'locale.supported' must be a list of locale tags",
            'write "supported": ["%s", ...]' % source, 'locale.supported')
        supported = [source]
    if source not in supported:
        say('error', 'l10n.source.unsupported', project_file,
            "the source locale '%s' is not in locale.supported" % source, 'add "%s" to locale.supported' % source,
            'locale.supported')
    for name in ('fallback', 'initial'):
        value = block.get(name)
        if value is None or (name == 'initial' and value == 'system'):
            continue
        if not isinstance(value, str) or value not in supported:
            say('error', 'l10n.%s.unsupported' % name, project_file,
                "locale.%s %s is not one of locale.supported" % (name, json.dumps(value)),
                'use one of %s%s' % (', '.join(supported), ' or "system"' if name == 'initial' else ''),
                'locale.' + name)
    return source, supported


def check_catalogue(path, shown, source, supported):
    try:
        with open(path, encoding='utf-8') as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        say('error', 'l10n.catalog.invalid', shown, 'the catalogue is not readable JSON: %s' % e,
            'write the catalogue as a JSON object of keys, each an object of locale: message')
        return
    if not isinstance(doc, dict):
        say('error', 'l10n.catalog.invalid', shown, "the catalogue's root is not an object",
            'write the catalogue as a JSON object of keys, each an object of locale: message')
        return
    stem = os.path.basename(path)[:-len('.json')]
    for member, entry in doc.items():
        if not member or member.startswith('$'):
            continue
        key = '%s.%s' % (stem, member)
        if key in defined:
            say('error', 'l10n.key.duplicate', shown, "%s is defined in %s too: one of the two is never shown"
                % (key, defined[key]), 'rename one of them (a key is "<file stem>.<member>")', key)
            continue
        defined[key] = shown
        if not isinstance(entry, dict):
            say('error', 'l10n.entry.invalid', shown, "'%s' must be an object of locale: message" % member,
                'write "%s": {"%s": "..."}' % (member, source), key)
            continue
        tags = [t for t in entry if t and not t.startswith('_') and not t.startswith('$')]
        for tag in tags:
            text = entry[tag]
            if not isinstance(text, str):
                say('error', 'l10n.message.invalid', shown, "%s.%s must be a string" % (member, tag),
                    'write the message as a string', key)
            elif not braces_balance(text):
                say('error', 'l10n.message.syntax', shown, "%s.%s: its braces do not balance" % (member, tag),
                    "close every { with } (quote a literal brace as '{')", key)
            if tag not in supported:
                say('warning', 'l10n.locale.unlisted', shown, "%s has a message in '%s', which locale.supported "
                    "does not list" % (key, tag), 'add "%s" to locale.supported or remove the message' % tag, key)
        if source not in tags:
            say('error', 'l10n.message.no_source', shown, "%s has no message in the source locale '%s'" % (key, source),
                'add "%s": "..." to %s' % (source, member), key)
        for tag in supported:
            if tag != source and tag not in tags:
                say('warning', 'l10n.message.untranslated', shown, "%s has no '%s' message (it shows the fallback's)"
                    % (key, tag), 'add "%s": "..." to %s' % (tag, member), key)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--project', required=True)
    o = p.parse_args(argv)
    project_file = os.path.join(o.project, 'project.json')
    try:
        with open(project_file, encoding='utf-8') as f:
            project = json.load(f)
    except (OSError, ValueError) as e:
        say('error', 'l10n.project.unreadable', project_file, 'project.json cannot be read: %s' % e,
            'pass --project <dir> of a project with a valid project.json')
        project = None
    tags = None
    if isinstance(project, dict) and 'locale' in project:
        tags = check_block(project['locale'], project_file)
    if tags:
        locale_dir = os.path.join(o.project, 'locale')
        names = sorted(n for n in os.listdir(locale_dir) if n.endswith('.json')) if os.path.isdir(locale_dir) else []
        if not names:
            say('warning', 'l10n.catalog.none', locale_dir, 'the project has a locale block but no locale/*.json',
                'write locale/<name>.json: {"<key>": {"%s": "..."}}' % tags[0])
        for name in names:
            check_catalogue(os.path.join(locale_dir, name), 'locale/' + name, *tags)
    for line in findings:
        print(json.dumps(line, ensure_ascii=False, sort_keys=True))
    return 1 if any(f['severity'] == 'error' for f in findings) else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
