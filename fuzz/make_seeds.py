#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/seeds/<target>/ from the example programs, the IR test
programs and a few framed protocol sessions. Run from anywhere; the output is committed."""
import json
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
seeds = root / "fuzz" / "seeds"

programs = sorted(root.glob("examples/*.zl")) + sorted(root.glob("tests/ir/testdata/*.zl")) + sorted(
    root.glob("tests/cli/testdata/*.zl"))

# Small programs that reach corners the examples do not: damage, nesting, comments, Unicode.
snippets = {
    "empty": "",
    "unterminated_string": 'module M { view v { "never closed } }',
    "block_comment": "(* outer (* inner *) *) module M { }",
    "unicode": "-- caf\u00e9 \u2603 \U0001F600\nmodule M { f: amount -- \u00fc\n view v returns amount { f } }",
    "nesting": "module M { view v returns amount { " + "(" * 40 + "1" + ")" * 40 + " } }",
    "lists": "module M { f: [[[amount]]]\n view v { [[1, 2], [3]] } }",
    "match": "module M { action a(x: amount) { match x { 1 => f() _ => { g() } } } }",
    "damaged": "module M { action a( { let = ; if { } } view v returns { } }",
    "ceremony": "ceremony C { participants: [address]\n action share() { } on_destroy { } }",
    "encrypted": "encrypted token T { encrypted balances: map<address, encrypted amount>\n"
                 " action send(to: address, v: encrypted amount) { balances[to] += v } }",
}

for target in ("fuzz_analyze", "fuzz_navigation"):
    out = seeds / target
    out.mkdir(parents=True, exist_ok=True)
    for path in programs:
        (out / path.name).write_bytes(path.read_bytes())
    for name, text in snippets.items():
        (out / (name + ".zl")).write_text(text, encoding="utf-8")


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode("utf-8")
    return b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body


def request(id_, method, params=None):
    message = {"jsonrpc": "2.0", "id": id_, "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


def notify(method, params=None):
    message = {"jsonrpc": "2.0", "method": method}
    if params is not None:
        message["params"] = params
    return frame(message)


def session(uri, text, changed, position):
    doc = {"uri": uri}
    parts = [
        request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": {}}),
        notify("initialized", {}),
        notify("textDocument/didOpen", {"textDocument": {**doc, "languageId": "zerlinth", "version": 1, "text": text}}),
        request(2, "textDocument/documentSymbol", {"textDocument": doc}),
        request(3, "textDocument/hover", {"textDocument": doc, "position": position}),
        request(4, "textDocument/definition", {"textDocument": doc, "position": position}),
        notify("textDocument/didChange", {"textDocument": {**doc, "version": 2}, "contentChanges": [{"text": changed}]}),
        request(5, "textDocument/hover", {"textDocument": doc, "position": position}),
        notify("textDocument/didSave", {"textDocument": doc}),
        notify("textDocument/didClose", {"textDocument": doc}),
        request(6, "shutdown"),
        notify("exit"),
    ]
    return b"".join(parts)


out = seeds / "fuzz_protocol"
out.mkdir(parents=True, exist_ok=True)
gold = (root / "examples" / "gold_token.zl").read_text(encoding="utf-8")
out.joinpath("session_gold.bin").write_bytes(
    session("file:///gold.zl", gold, gold.replace("value > 0", "value >"), {"line": 18, "character": 10}))
out.joinpath("session_small.bin").write_bytes(
    session("file:///m.zl", "module M { f: amount\n view v returns amount { f } }", 'module M { "',
            {"line": 1, "character": 27}))
out.joinpath("session_unicode.bin").write_bytes(
    session("file:///u.zl", snippets["unicode"], snippets["unicode"] + "\u00e9", {"line": 2, "character": 5}))
# Framing and JSON-RPC corners: a bad header between frames, a batch, an unknown method,
# a cancel, a request before initialize, a response from the client.
out.joinpath("framing.bin").write_bytes(
    request(9, "textDocument/hover", {}) +
    request(1, "initialize", {"capabilities": {}}) +
    b"Content-Length: x\r\n\r\n{}" + b"Content-Type: a\r\n\r\n" +
    frame([{"jsonrpc": "2.0", "method": "initialized"}]) +
    request(2, "workspace/unknown", {}) +
    notify("$/cancelRequest", {"id": 3}) +
    request(3, "textDocument/documentSymbol", {"textDocument": {"uri": "file:///none"}}) +
    frame({"jsonrpc": "2.0", "id": 7, "result": None}) +
    b"Content-Length: 5\r\n\r\n{\"a\":" +
    request(4, "shutdown") + notify("exit"))
