#!/usr/bin/python3
"""A fake ONVIF device for tests, on 127.0.0.1 only (standard library).

Prints "ready <http port> <https port>" once it listens, then one line "call <operation> <path>"
per SOAP request it receives, and "stream <profile token>" for every GetStreamUri. The device service answers under /onvif/device_service and the
media service under /onvif/media_service; other path prefixes switch on faults, HTTP
authentication, redirects and hostile bodies (see PATHS below). Authenticated operations check
the WS-Security UsernameToken against the device's own clock (the local clock plus --skew); the
clock it reports can be off (--utc-error, --local-error) as on a misconfigured device. A line
"new-certificate" on standard input gives the https port a new self-signed leaf and ends its open
connections, as a device's reset or firmware update does, and prints "certificate changed"; a line
"skew <seconds>" sets the device clock that far from the local clock and prints "skew changed".
A login the device refuses is answered in the shape --refusal names (see REFUSALS).
"""
import argparse
import base64
import hashlib
import json
import http.server
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

SOAP = "http://www.w3.org/2003/05/soap-envelope"
WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
UNAUTHENTICATED = {"GetSystemDateAndTime"}
PATHS = """
/onvif/...            normal device
/digest/...           HTTP Digest (qop=auth) before SOAP
/basic/...            HTTP Basic before SOAP
/html401/...          401 with an HTML page and no challenge
/notfound/...         404 with a web server's HTML page
/busy503/...          503 with a web server's HTML page, as a device that is starting up
/webpage/...          200 with an HTML page (a router's admin page)
/fault500/...         500 with a SOAP 1.2 Fault
/fault200/...         200 with a SOAP 1.2 Fault
/to-https/...         307 to the same path on the https port (after /to-https)
/loop-a/... /loop-b/  307 back and forth
/to-foreign/...       307 to 127.0.0.2
/to-http/...          (https) 307 to plain http
/doctype/...          200 with a DOCTYPE and an entity
/huge/...             200 with a 5 MiB body
/trickle/...          200 whose body never ends
/endless/...          200 with a chunked body that never ends, at a gigabit link's pace (GET too;
                      with --endless every request on any path gets it)
/notxml/...           200 with a body that is not XML
/size/<n>/...         200 with a SOAP envelope padded to exactly n bytes
/utf16doctype/...     200 with a DOCTYPE body in UTF-16LE without a byte-order mark
/utf7doctype/...      200 with a DOCTYPE body that declares UTF-7

The event service (/onvif/event_service) answers from the recorded templates of the npm package
onvif 0.8.0 (tests/CameraONVIF/data/npm-onvif-0.8.0), filled with 127.0.0.1, the pull-point path
and the current time. Its subscription carries one reference parameter; every request to the pull
point logs "refs <JSON>" with the header elements marked as reference parameters. --events picks
how the pull point behaves (see EVENT_MODES).
"""
EVENT_MODES = """
motion        first pull: motion on, second: motion off, then empty long polls (PropertyOperation
              Changed is added to the recorded message, as cameras send it for motion)
resubscribe   as motion, for each new subscription again
on-request    empty long polls; each line "motion" on standard input makes the next pull motion on
              and the one after it motion off; "alarm" does the same on VideoSource/MotionAlarm, the
              topic the device advertises but never sends on its own
pull-fault    every PullMessages answers 500 with a SOAP Fault
foreign       the subscription address names 127.0.0.2
http          the subscription address is plain http on the https device
no-events     GetCapabilities lists no event service
"""
REFUSALS = """
not-authorized          400, Sender with the subcode ter:NotAuthorized (the default)
sender                  400, Sender and the reason "Sender not Authorized", no subcode
failed-authentication   500, Sender with the subcode wsse:FailedAuthentication
failed-check            500, Sender with the subcode wsse:FailedCheck
401                     HTTP 401 without a challenge
403                     HTTP 403
"""
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CameraONVIF", "data", "npm-onvif-0.8.0")
WSA = "http://www.w3.org/2005/08/addressing"
REFERENCE_PARAMETER = '<dn:SubscriptionId xmlns:dn="urn:fake:pull">sub&amp;1 &lt;a&gt;</dn:SubscriptionId>'


def recorded(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as file:
        return file.read()


def iso(t):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + ".%03dZ" % int((t % 1) * 1000)

lock = threading.Lock()


def log(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            f'<SOAP-ENV:Envelope xmlns:SOAP-ENV="{SOAP}" xmlns:tds="http://www.onvif.org/ver10/device/wsdl" '
            'xmlns:trt="http://www.onvif.org/ver10/media/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema">'
            f'<SOAP-ENV:Body>{body}</SOAP-ENV:Body></SOAP-ENV:Envelope>').encode()


def fault(reason, subcode=None):
    sub = (f'<SOAP-ENV:Subcode><SOAP-ENV:Value xmlns:ter="http://www.onvif.org/ver10/error" xmlns:wsse="{WSSE}">'
           f'{subcode}</SOAP-ENV:Value></SOAP-ENV:Subcode>') if subcode else ''
    return envelope('<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>'
                    f'{sub}</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">{reason}</SOAP-ENV:Text>'
                    '</SOAP-ENV:Reason></SOAP-ENV:Fault>')


def refusal(shape):
    """How the device answers a login it refuses (see REFUSALS)."""
    if shape == "sender":
        return 400, fault("Sender not Authorized")
    if shape == "failed-authentication":
        return 500, fault("The security token could not be authenticated or authorized", "wsse:FailedAuthentication")
    if shape == "failed-check":
        return 500, fault("The signature or decryption was invalid", "wsse:FailedCheck")
    if shape == "401":
        return 401, b""
    if shape == "403":
        return 403, b"<html><body><h1>403 Forbidden</h1></body></html>"
    return 400, fault("Sender not Authorized", "ter:NotAuthorized")


def date_elements(t):
    g = time.gmtime(t)
    return (f"<tt:Time><tt:Hour>{g.tm_hour}</tt:Hour><tt:Minute>{g.tm_min}</tt:Minute>"
            f"<tt:Second>{g.tm_sec}</tt:Second></tt:Time><tt:Date><tt:Year>{g.tm_year}</tt:Year>"
            f"<tt:Month>{g.tm_mon}</tt:Month><tt:Day>{g.tm_mday}</tt:Day></tt:Date>")


def operation_of(body):
    match = re.search(rb"<(?:[\w.-]+:)?Body[^>]*>\s*<(?:[\w.-]+:)?([\w.-]+)", body)
    return match.group(1).decode() if match else "unknown"


class Device:
    def __init__(self, args):
        self.args = args
        self.http_port = 0
        self.https_port = 0
        self.presets = {"P&1": "A & B <1>"}
        self.pulls = 0
        # The device clock minus the local clock; --boot-clock starts it off until first read.
        self.skew = args.skew if args.boot_clock is None else args.boot_clock
        self.booting = args.boot_clock is not None
        # on-request: the motion states still to deliver, one per pull.
        self.requested = []
        self.lock = threading.Lock()

    def now(self):
        return time.time() + self.skew

    def token_ok(self, body):
        try:
            root = ET.fromstring(body)
        except ET.ParseError:
            return False
        token = root.find(f".//{{{WSSE}}}UsernameToken")
        if token is None:
            return False
        user = token.findtext(f"{{{WSSE}}}Username") or ""
        digest = token.findtext(f"{{{WSSE}}}Password") or ""
        nonce = base64.b64decode(token.findtext(f"{{{WSSE}}}Nonce") or "")
        created = token.findtext(f"{{{WSU}}}Created") or ""
        expected = base64.b64encode(hashlib.sha1(nonce + created.encode() + self.args.password.encode()).digest())
        if user != self.args.user or digest.encode() != expected:
            return False
        try:
            stamp = time.mktime(time.strptime(created, "%Y-%m-%dT%H:%M:%S.000Z")) - time.timezone
        except ValueError:
            return False
        return abs(stamp - self.now()) <= 30

    def xaddr(self, service, scheme="http", port=None):
        return f"{scheme}://{self.args.xaddr_host}:{port or self.http_port}/onvif/{service}"

    def answer(self, operation, body):
        if operation in self.args.hang:
            return None, None
        if operation == "GetSystemDateAndTime":
            device = self.now()
            if self.booting:
                # As a device whose clock a restart reset: set right (by NTP) just after it was read.
                self.booting = False
                self.skew = self.args.skew
            utc = device + self.args.utc_error
            local = device + self.args.local_error
            return 200, envelope(
                '<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>'
                '<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>'
                f'<tt:TimeZone><tt:TZ>{self.args.tz}</tt:TZ></tt:TimeZone>'
                f'<tt:UTCDateTime>{date_elements(utc)}</tt:UTCDateTime>'
                f'<tt:LocalDateTime>{date_elements(local)}</tt:LocalDateTime>'
                '</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>')
        if operation not in UNAUTHENTICATED and not self.token_ok(body):
            return refusal(self.args.refusal)
        if operation in ("GetEventProperties", "CreatePullPointSubscription", "PullMessages", "Renew", "Unsubscribe"):
            return self.events(operation, body)
        if operation == "GetCapabilities":
            events = "" if self.args.events == "no-events" else \
                f'<tt:Events><tt:XAddr>{self.xaddr("event_service")}</tt:XAddr></tt:Events>'
            return 200, envelope(
                '<tds:GetCapabilitiesResponse><tds:Capabilities>'
                f'<tt:Device><tt:XAddr>{self.xaddr("device_service")}</tt:XAddr></tt:Device>'
                f'{events}'
                f'<tt:Media><tt:XAddr>{self.xaddr("media_service")}</tt:XAddr></tt:Media>'
                f'<tt:PTZ><tt:XAddr>{self.xaddr("ptz_service")}</tt:XAddr></tt:PTZ>'
                '</tds:Capabilities></tds:GetCapabilitiesResponse>')
        if operation == "GetProfiles" and self.args.bare_profiles is not None:
            profiles = "".join(f'<trt:Profiles token="p{n}"/>' for n in range(self.args.bare_profiles))
            return 200, envelope(f"<trt:GetProfilesResponse>{profiles}</trt:GetProfilesResponse>")
        if operation == "GetProfiles":
            profiles = "".join(
                f'<trt:Profiles token="{token}" fixed="true"><tt:Name>{name}</tt:Name>'
                f'<tt:VideoSourceConfiguration token="{vsc}"><tt:SourceToken>vs</tt:SourceToken></tt:VideoSourceConfiguration>'
                + (f'<tt:VideoAnalyticsConfiguration token="{vsc}"><tt:Name>Analytics</tt:Name></tt:VideoAnalyticsConfiguration>'
                   if token == "profile_1" else "") +
                '<tt:VideoEncoderConfiguration token="vec"><tt:Encoding>H264</tt:Encoding>'
                f'<tt:Resolution><tt:Width>{w}</tt:Width><tt:Height>{h}</tt:Height></tt:Resolution>'
                '<tt:RateControl><tt:FrameRateLimit>25</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>'
                '<tt:BitrateLimit>4096</tt:BitrateLimit></tt:RateControl></tt:VideoEncoderConfiguration>'
                + (PTZ_CONFIGURATION if token == "profile_1" else "") +
                '</trt:Profiles>'
                for token, name, w, h, vsc in self.profiles())
            return 200, envelope(f"<trt:GetProfilesResponse>{profiles}</trt:GetProfilesResponse>")
        if operation == "GetStreamUri":
            token = re.search(rb"<(?:[\w.-]+:)?ProfileToken>([^<]*)<", body)
            log("stream " + (token.group(1).decode() if token else ""))
            return 200, envelope(
                f'<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>{self.args.stream_uri}</tt:Uri>'
                '<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>'
                '<tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>')
        if operation == "SetSynchronizationPoint":
            return 200, envelope("<trt:SetSynchronizationPointResponse/>")
        if operation == "GetDeviceInformation":
            return 200, envelope(
                f'<tds:GetDeviceInformationResponse><tds:Manufacturer>{escape(self.args.manufacturer)}</tds:Manufacturer>'
                '<tds:Model>Loopback 1</tds:Model><tds:FirmwareVersion>1.0</tds:FirmwareVersion>'
                '<tds:SerialNumber>SN-0001</tds:SerialNumber><tds:HardwareId>HW1</tds:HardwareId>'
                '</tds:GetDeviceInformationResponse>')
        if operation in PTZ_OPERATIONS:
            return self.ptz(operation, body)
        return 400, fault("Action not supported")

    def profiles(self):
        if self.args.profiles is None:
            return (("profile_1", "Main", 640, 360, "000"), ("profile_2", "Sub", 320, 180, "vsc"))
        # "Profile_1" is the first and largest; the others get smaller.
        return tuple((f"Profile_{n}", f"Stream {n}", 640 // n, 360 // n, "000" if n == 1 else "vsc")
                     for n in range(1, self.args.profiles + 1))

    def fill(self, template, host="127.0.0.1", scheme="http", port=None):
        now = self.now()
        return (template.replace("http://{{=it.hostname}}", f"{scheme}://{host}")
                .replace("{{=it.hostname}}", host)
                .replace("{{=it.port}}", str(port or self.http_port))
                .replace("{{=it.pullPointUrl}}", "/onvif/pull_point/1")
                .replace("{{=new Date().toISOString()}}", iso(now))
                .replace("{{=new Date(Date.now()+5000).toISOString()}}", iso(now + 5)))

    def events(self, operation, body):
        if operation != "GetEventProperties" and operation != "CreatePullPointSubscription":
            root = ET.fromstring(body)
            refs = [{"tag": e.tag, "text": e.text or "", "ref": e.get(f"{{{WSA}}}IsReferenceParameter")}
                    for e in root.find(f"{{{SOAP}}}Header") if e.get(f"{{{WSA}}}IsReferenceParameter") is not None]
            log("refs " + json.dumps(refs, sort_keys=True))
        if operation == "GetEventProperties":
            return 200, recorded("GetEventProperties.xml").encode()
        if operation == "CreatePullPointSubscription":
            mode = self.args.events
            if mode == "resubscribe":
                self.pulls = 0
            if mode == "foreign":
                answer = self.fill(recorded("CreatePullPointSubscription.xml"), host="127.0.0.2")
            elif mode == "http":
                answer = self.fill(recorded("CreatePullPointSubscription.xml"))
            else:
                scheme = "https" if self.args.https else "http"
                answer = self.fill(recorded("CreatePullPointSubscription.xml"), scheme=scheme,
                                   port=self.https_port if self.args.https else None)
            answer = answer.replace("</wsa5:Address>", "</wsa5:Address><wsa5:ReferenceParameters>"
                                    + REFERENCE_PARAMETER + "</wsa5:ReferenceParameters>", 1)
            return 200, answer.encode()
        if operation == "Renew":
            now = self.now()
            return 200, envelope(f'<wsnt:RenewResponse xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2">'
                                 f'<wsnt:TerminationTime>{iso(now + 60)}</wsnt:TerminationTime>'
                                 f'<wsnt:CurrentTime>{iso(now)}</wsnt:CurrentTime></wsnt:RenewResponse>')
        if operation == "Unsubscribe":
            return 200, recorded("Unsubscribe.xml").encode()
        # PullMessages
        if self.args.events == "pull-fault":
            return 500, fault("The pull point is broken")
        self.pulls += 1
        template = recorded("PullMessages.xml")
        blocks = re.findall(r"\{\{\? Math\.random\(\) < 0\.5 \}\}(.*?)\{\{\?\}\}", template, re.S)
        message = blocks[0].replace('<tt:Message UtcTime=', '<tt:Message PropertyOperation="Changed" UtcTime=')
        step = self.pulls
        if self.args.events == "on-request":
            with self.lock:
                step = self.requested.pop(0) if self.requested else 3
        # The recorded device advertises VideoSource/MotionAlarm but reports motion on the rule
        # engine's topic; "alarm" sends the advertised topic as well.
        alarm = (re.sub(r"tns1:RuleEngine/CellMotionDetector/Motion", "tns1:VideoSource/MotionAlarm", message)
                 .replace('Name="IsMotion"', 'Name="State"'))
        alarm = re.sub(r"<tt:Source>.*?</tt:Source>", '<tt:Source><tt:SimpleItem Name="Source" Value="vs"/></tt:Source>',
                       alarm, flags=re.S)
        if step == 1:
            chosen = message
        elif step == 2:
            chosen = message.replace('Name="IsMotion" Value="true"', 'Name="IsMotion" Value="false"')
        elif step == 4:
            chosen = alarm
        elif step == 5:
            chosen = alarm.replace('Name="State" Value="true"', 'Name="State" Value="false"')
        else:
            chosen = ""
            timeout = re.search(rb"<tev:Timeout>PT(\d+)S</tev:Timeout>", body)
            time.sleep(min(int(timeout.group(1)) if timeout else 1, self.args.long_poll))
        first = template.index("{{? Math.random()")
        last = template.rindex("{{?}}") + len("{{?}}")
        return 200, self.fill(template[:first] + chosen + template[last:]).encode()

    def ptz(self, operation, body):
        # Logs what arrived, parsed, so tests see the texts and numbers the device read.
        root = ET.fromstring(body)
        request = root.find(f".//{{{PTZ}}}{operation}")
        fields = {}
        for element in request.iter():
            name = element.tag.split("}")[-1]
            if name in ("PanTilt", "Zoom") and element.tag.startswith(f"{{{SCHEMA}}}"):
                fields[name] = dict(element.attrib)
            elif element is not request and len(element) == 0:
                fields[name] = element.text or ""
        log("ptz " + operation + " " + json.dumps(fields, sort_keys=True))
        if operation == "GetNodes":
            return 200, envelope(
                '<tptz:GetNodesResponse xmlns:tptz="http://www.onvif.org/ver20/ptz/wsdl">'
                '<tptz:PTZNode token="node_1"><tt:Name>Dome</tt:Name><tt:SupportedPTZSpaces>'
                '<tt:ContinuousPanTiltVelocitySpace><tt:URI>x</tt:URI></tt:ContinuousPanTiltVelocitySpace>'
                '<tt:ContinuousZoomVelocitySpace><tt:URI>z</tt:URI></tt:ContinuousZoomVelocitySpace>'
                '</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>16</tt:MaximumNumberOfPresets>'
                '<tt:HomeSupported>1</tt:HomeSupported></tptz:PTZNode></tptz:GetNodesResponse>')
        if operation == "GetPresets":
            presets = "".join(f'<tptz:Preset token="{escape(t, {chr(34): "&quot;"})}"><tt:Name>{escape(n)}</tt:Name></tptz:Preset>'
                              for t, n in self.presets.items())
            return 200, envelope('<tptz:GetPresetsResponse xmlns:tptz="http://www.onvif.org/ver20/ptz/wsdl">'
                                 f'{presets}</tptz:GetPresetsResponse>')
        if operation == "SetPreset":
            token = f"P&{len(self.presets) + 1}"
            self.presets[token] = fields.get("PresetName", "")
            return 200, envelope('<tptz:SetPresetResponse xmlns:tptz="http://www.onvif.org/ver20/ptz/wsdl">'
                                 f'<tptz:PresetToken>{escape(token)}</tptz:PresetToken></tptz:SetPresetResponse>')
        if operation == "RemovePreset":
            self.presets.pop(fields.get("PresetToken"), None)
        return 200, envelope(f'<tptz:{operation}Response xmlns:tptz="http://www.onvif.org/ver20/ptz/wsdl"/>')


PTZ = "http://www.onvif.org/ver20/ptz/wsdl"
SCHEMA = "http://www.onvif.org/ver10/schema"
PTZ_OPERATIONS = {"GetNodes", "GetStatus", "ContinuousMove", "Stop", "GetPresets", "GotoPreset", "SetPreset",
                  "RemovePreset", "GotoHomePosition"}
PTZ_CONFIGURATION = ('<tt:PTZConfiguration token="ptz_config"><tt:Name>PTZ</tt:Name><tt:NodeToken>node_1</tt:NodeToken>'
                     '<tt:DefaultContinuousPanTiltVelocitySpace>x</tt:DefaultContinuousPanTiltVelocitySpace>'
                     '<tt:DefaultContinuousZoomVelocitySpace>z</tt:DefaultContinuousZoomVelocitySpace>'
                     '<tt:DefaultPTZTimeout>PT2.5S</tt:DefaultPTZTimeout></tt:PTZConfiguration>')


def make_handler(device, secure):
    nonces = set()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body, content_type="application/soap+xml; charset=utf-8", headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(body)

        def redirect(self, location):
            self.send(307, b"", "text/plain", [("Location", location)])

        def digest_ok(self):
            header = self.headers.get("Authorization", "")
            if not header.startswith("Digest "):
                return False
            fields = dict(re.findall(r'(\w+)="?([^",]*)"?', header[7:]))
            if fields.get("nonce") not in nonces or fields.get("username") != device.args.user:
                return False
            ha1 = hashlib.md5(f"{device.args.user}:fake:{device.args.password}".encode()).hexdigest()
            ha2 = hashlib.md5(f"POST:{fields.get('uri')}".encode()).hexdigest()
            expected = hashlib.md5(f"{ha1}:{fields['nonce']}:{fields.get('nc')}:{fields.get('cnonce')}:auth:{ha2}"
                                   .encode()).hexdigest()
            return fields.get("response") == expected

        def send_endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/soap+xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n%s\r\n" % (65536, b"a" * 65536)
            # At most a gigabit link's pace, as a camera on the network sends: over loopback an
            # unpaced writer can keep Qt's network thread reading chunk after chunk without ever
            # returning to its event loop, so no client could stop it in time.
            started = time.monotonic()
            sent = 0
            try:
                self.wfile.write(b"3\r\n<r>\r\n")
                while True:
                    self.wfile.write(chunk)
                    sent += len(chunk)
                    ahead = sent / 125e6 - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
            except OSError:
                return

        # Only endless answers are served to GET: the memory bound of clients other than ONVIF's.
        def do_GET(self):
            if device.args.endless or self.path.startswith("/endless/"):
                return self.send_endless()
            return self.send(404, b"", "text/plain")

        def do_POST(self):
            if device.args.endless:
                return self.send_endless()
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            operation = operation_of(body)
            path = self.path
            log(f"call {operation} {'https' if secure else 'http'} {path} auth={self.headers.get('Authorization', '').split(' ')[0]} "
                f"contentType={self.headers.get('Content-Type', '')}")
            prefix = path.split("/")[1] if path.count("/") > 1 else ""
            rest = path[len(prefix) + 1:]
            if prefix == "digest":
                if not self.digest_ok():
                    nonce = base64.b64encode(os.urandom(12)).decode()
                    nonces.add(nonce)
                    return self.send(401, b"", "text/plain",
                                     [("WWW-Authenticate", f'Digest realm="fake", qop="auth", nonce="{nonce}", algorithm=MD5')])
            elif prefix == "basic":
                expected = "Basic " + base64.b64encode(f"{device.args.user}:{device.args.password}".encode()).decode()
                if self.headers.get("Authorization") != expected:
                    return self.send(401, b"", "text/plain", [("WWW-Authenticate", 'Basic realm="fake"')])
            elif prefix == "notfound":
                return self.send(404, b"<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>", "text/html")
            elif prefix == "busy503":
                return self.send(503, b"<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>",
                                 "text/html", [("Retry-After", "5")])
            elif prefix == "webpage":
                return self.send(200, b"<html><head><title>Router</title></head><body><p>Log in</p></body></html>",
                                 "text/html")
            elif prefix == "html401":
                return self.send(401, b"<html><body><h1>401 Unauthorized</h1><p>" + b"x" * 2000 + b"</p></body></html>",
                                 "text/html")
            elif prefix == "fault500":
                return self.send(500, fault("The device is busy"))
            elif prefix == "fault200":
                return self.send(200, fault("Not allowed right now"))
            elif prefix == "to-https":
                return self.redirect(f"https://127.0.0.1:{device.https_port}{rest}")
            elif prefix == "loop-a":
                return self.redirect(f"/loop-b{rest}")
            elif prefix == "loop-b":
                return self.redirect(f"/loop-a{rest}")
            elif prefix == "to-foreign":
                return self.redirect(f"http://127.0.0.2:{device.http_port}{rest}")
            elif prefix == "to-http":
                return self.redirect(f"http://127.0.0.1:{device.http_port}{rest}")
            elif prefix == "doctype":
                return self.send(200, b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY secret "ENTITY-TEXT-LEAK">]>'
                                      b'<r>&secret;</r>')
            elif prefix == "huge":
                return self.send(200, b"<r>" + b"a" * (5 * 1024 * 1024) + b"</r>")
            elif prefix == "size":
                size = int(rest.split("/")[1])
                head = envelope("<r>")[:-len("</SOAP-ENV:Body></SOAP-ENV:Envelope>")]
                tail = b"</r></SOAP-ENV:Body></SOAP-ENV:Envelope>"
                return self.send(200, head + b"a" * (size - len(head) - len(tail)) + tail)
            elif prefix == "utf16doctype":
                return self.send(200, '<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x "LEAK">]><r>&x;</r>'
                                 .encode("utf-16-le"))
            elif prefix == "utf7doctype":
                return self.send(200, b'<?xml version="1.0" encoding="UTF-7"?>'
                                      b'+ADw-!DOCTYPE r +AFs-+ADw-!ENTITY x +ACI-LEAK+ACI-+AD4-+AF0-+AD4-<r>&x;</r>')
            elif prefix == "notxml":
                return self.send(200, b"this is not xml at all", "text/plain")
            elif prefix == "endless":
                return self.send_endless()
            elif prefix == "trickle":
                self.send_response(200)
                self.send_header("Content-Type", "application/soap+xml")
                self.send_header("Content-Length", str(10 ** 9))
                self.end_headers()
                try:
                    self.wfile.write(b"<r>")
                    while True:
                        self.wfile.write(b"a")
                        self.wfile.flush()
                        time.sleep(0.2)
                except OSError:
                    return
            status, answer = device.answer(operation, body)
            if status is None:
                # Holds the request open without a word until the client gives up.
                while self.rfile.read(1):
                    pass
                return
            self.send(status, answer)

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.connections = set()
        self.connections_lock = threading.Lock()

    def process_request(self, request, client_address):
        with self.connections_lock:
            self.connections.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self.connections_lock:
            self.connections.discard(request)
        super().shutdown_request(request)

    def drop_connections(self):
        """Ends every open connection, as a device's restart does."""
        with self.connections_lock:
            connections = list(self.connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def load_new_certificate(context):
    """A fresh self-signed leaf for 127.0.0.1 for the connections from now on."""
    folder = tempfile.mkdtemp()
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    context.load_cert_chain(cert, key)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--stream-uri", default="rtsp://127.0.0.1:8554/stream")
    parser.add_argument("--xaddr-host", default="127.0.0.1")
    parser.add_argument("--skew", type=float, default=0, help="device clock minus local clock, seconds")
    parser.add_argument("--boot-clock", type=float,
                        help="the device clock minus the local clock until the device first reports its clock, "
                             "then --skew (a clock reset by a restart, set by NTP just after)")
    parser.add_argument("--refusal", default="not-authorized", help=REFUSALS)
    parser.add_argument("--utc-error", type=float, default=0, help="reported UTC minus device clock")
    parser.add_argument("--local-error", type=float, default=0, help="reported local time minus device clock")
    parser.add_argument("--tz", default="GMT+00:00")
    parser.add_argument("--https", action="store_true")
    parser.add_argument("--endless", action="store_true", help="every request, on any path, gets the endless answer")
    parser.add_argument("--events", default="motion", help=EVENT_MODES)
    parser.add_argument("--profiles", type=int, help="profiles Profile_1..Profile_N instead of profile_1 and profile_2")
    parser.add_argument("--bare-profiles", type=int, help="GetProfiles answers this many profiles with a token only")
    parser.add_argument("--hang", action="append", default=[], help="an operation the device never answers")
    parser.add_argument("--manufacturer", default="Fake", help="the manufacturer GetDeviceInformation reports")
    parser.add_argument("--long-poll", type=float, default=1.0, help="longest hold of an empty pull, seconds")
    args = parser.parse_args()

    device = Device(args)
    http_server = Server(("127.0.0.1", args.port), make_handler(device, False))
    device.http_port = http_server.server_address[1]
    servers = [http_server]
    context = None
    https_server = None
    if args.https:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        load_new_certificate(context)
        https_server = Server(("127.0.0.1", 0), make_handler(device, True))
        https_server.socket = context.wrap_socket(https_server.socket, server_side=True)
        device.https_port = https_server.server_address[1]
        servers.append(https_server)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    def requests():
        for line in sys.stdin:
            command = line.strip()
            if command == "motion" and args.events == "on-request":
                with device.lock:
                    device.requested += [1, 2]
            elif command == "alarm" and args.events == "on-request":
                with device.lock:
                    device.requested += [4, 5]
            elif command.startswith("skew "):
                # The device clock jumps, as when a restart resets it or NTP sets it.
                device.skew = float(command[5:])
                log("skew changed")
            elif command == "new-certificate" and context:
                # As a device's reset or firmware update: the connections open now end with the old leaf.
                load_new_certificate(context)
                https_server.drop_connections()
                log("certificate changed")
    threading.Thread(target=requests, daemon=True).start()
    log(f"ready {device.http_port} {device.https_port}")
    try:
        http_server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
