/*
 * Builds the source text of two scripts that run inside web pages, each from a constant template
 * with one placeholder filled in. The first puts a Proxy at window.external: reading a
 * string-named property asks the host by a synchronous POST whether that name is known, and
 * calling the function it returns sends a second POST with tagged arguments and decodes the tagged
 * answer. When the POST cannot be sent, a script given a token posts the call as a script message
 * instead and returns undefined. The second script runs in subframes and posts the address of a
 * clicked link that contains the marker.
 */
#include "ui/webkit/hostscript.h"

#include "ui/hostrequest.h"

namespace webhost {

namespace {

// Values cross the bridge as [tag, value] (ui/hostrequest.h). Everything the
// script uses is taken at document start, before page script can replace it.
// Answers: 200 with the answer; 400 with {"error"}: the host refused the
// call's content (too large, malformed); 403: this document has no host.
// A request that cannot even be sent is forbidden by the page's policy.
const char kHostScript[] = R"JS((function () {
  'use strict';
  var mark = Symbol.for('client-host.external');
  if (window[mark]) return;
  var token = @TOKEN@;
  var apply = Reflect.apply, parse = JSON.parse, stringify = JSON.stringify;
  var isInteger = Number.isInteger, isFinite = Number.isFinite, toText = String;
  var XHR = window.XMLHttpRequest, proto = XHR.prototype;
  var open = proto.open, send = proto.send;
  var getStatus = Object.getOwnPropertyDescriptor(proto, 'status').get;
  var getText = Object.getOwnPropertyDescriptor(proto, 'responseText').get;
  var handlers = token !== null && window.webkit && window.webkit.messageHandlers;
  var fallback = handlers && handlers.clientExternal;
  var post = fallback && fallback.postMessage;
  var BLOCKED = {}, REFUSED = {};
  function host(path, body) {
    var x = new XHR();
    try {
      apply(open, x, ['POST', 'client-host://host/' + path, false]);
      apply(send, x, [stringify(body)]);
    } catch (e) {
      return BLOCKED;
    }
    var status = apply(getStatus, x, []);
    return status === 200 || status === 400 ? parse(apply(getText, x, [])) : REFUSED;
  }
  function encode(v) {
    switch (typeof v) {
      case 'string': return ['s', v];
      case 'number':
        if (isInteger(v) && v >= -2147483648 && v <= 2147483647 && !(v === 0 && 1 / v < 0)) return ['i', v];
        // JSON has no -0, NaN or infinities: those go as text.
        return ['d', isFinite(v) && v !== 0 ? v : (v === 0 ? '-0' : toText(v))];
      case 'boolean': return ['b', v];
      case 'undefined': return ['u'];
      default: return v === null ? ['n'] : ['o'];
    }
  }
  function decode(r) {
    switch (r && r[0]) {
      case 's': return r[1];
      case 'i': case 'd': return r[1] === '-0' ? -0 : Number(r[1]);
      case 'b': return !!r[1];
      case 'n': return null;
      default: return undefined;
    }
  }
  // true (a host function), undefined (no such name, or no host here) or
  // null (no synchronous host: the fallback takes every name).
  function lookup(name) {
    var r = host('has', {name: name});
    if (r === BLOCKED) return post ? null : undefined;
    return r !== REFUSED && r.known === true ? true : undefined;
  }
  function member(name, sync) {
    return function () {
      var args = [];
      for (var i = 0; i < arguments.length; i++) args[i] = encode(arguments[i]);
      if (sync === null) {
        apply(post, fallback, [token + stringify({name: name, args: args})]);
        return undefined;
      }
      var r = host('call', {name: name, args: args});
      if (r === BLOCKED || r === REFUSED) return undefined;
      if (typeof r.error === 'string') throw new Error(r.error);
      return decode(r.result);
    };
  }
  var external = new Proxy(Object.create(null), {
    get: function (t, name) {
      if (typeof name !== 'string') return undefined;
      var sync = lookup(name);
      return sync === undefined ? undefined : member(name, sync);
    },
    has: function (t, name) { return typeof name === 'string' && lookup(name) !== undefined; },
    set: function () { return false; },
    defineProperty: function () { return false; },
    deleteProperty: function () { return false; }
  });
  Object.defineProperty(window, mark, {value: true});
  Object.defineProperty(window, 'external', {value: external, enumerable: true, configurable: false, writable: false});
})();
)JS";

// Listens before any page listener can (capture, on the window, added at
// document start); the report finishes before the link's navigation starts.
const char kLinkReportScript[] = R"JS((function () {
  'use strict';
  if (window.top === window) return;
  var marker = @MARKER@;
  var apply = Reflect.apply, indexOf = String.prototype.indexOf;
  var composedPath = Event.prototype.composedPath;
  var XHR = window.XMLHttpRequest, open = XHR.prototype.open, send = XHR.prototype.send;
  var Anchor = window.HTMLAnchorElement, Area = window.HTMLAreaElement;
  var anchorHref = Object.getOwnPropertyDescriptor(Anchor.prototype, 'href').get;
  var areaHref = Object.getOwnPropertyDescriptor(Area.prototype, 'href').get;
  window.addEventListener('click', function (e) {
    var nodes = apply(composedPath, e, []);
    for (var i = 0; i < nodes.length; i++) {
      var n = nodes[i];
      var href = n instanceof Anchor ? apply(anchorHref, n, []) : n instanceof Area ? apply(areaHref, n, []) : '';
      if (!href) continue;
      if (apply(indexOf, href, [marker]) < 0) return;
      var x = new XHR();
      try {
        apply(open, x, ['POST', 'client-host://host/follow', false]);
        apply(send, x, [href]);
      } catch (err) {}
      return;
    }
  }, true);
})();
)JS";

// Fills the first occurrence of `placeholder` and returns the result. `source` is taken by value,
// so the constant template is copied and stays reusable. The templates put no quotes around their
// placeholders, so `value` must be a complete JavaScript expression: "null" turns `var token =
// @TOKEN@;` into `var token = null;`.
std::string WithValue(std::string source, const std::string& placeholder, const std::string& value) {
  // The placeholder must occur in `source`: otherwise find() yields npos and replace() throws
  // std::out_of_range. Rename a placeholder in its template and in the caller together.
  source.replace(source.find(placeholder), placeholder.size(), value);
  return source;
}

}  // namespace

// The script compares the marker, case-sensitively, with the link's resolved href and not with the
// attribute as written, so a relative link matches by its full address. The innermost link with an
// address on the click's path decides alone: if it lacks the marker, nothing is reported.
std::string LinkReportScriptSource(const std::string& marker) {
  // JSON quoting makes the marker a string literal, so a quote or backslash in it cannot end the
  // literal early.
  return WithValue(kLinkReportScript, "@MARKER@", hostrequest::JsonString(marker));
}

// With a token, a blocked call foo(3) is posted as the token directly followed by
// {"name":"foo","args":[["i",3]]}. OnScriptMessage compares that prefix with the raw token, so the
// literal written here must evaluate to exactly the same characters.
std::string HostScriptSource(const std::string& token) {
  // No token has to become the bare word null, since the script tests `token !== null`. An empty
  // string literal would pass that test, and where the message handler exists a blocked lookup
  // would then report every name as a host function.
  return WithValue(kHostScript, "@TOKEN@", token.empty() ? std::string("null") : hostrequest::JsonString(token));
}

}  // namespace webhost
