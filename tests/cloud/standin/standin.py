#!/usr/bin/env python3
"""A stand-in for the cloud service, for tests: every function of the cloud protocol on one script endpoint, with
its state in memory. It listens on 127.0.0.1 only, at a free port that it prints as "PORT <n>" on its first line,
over HTTPS with the certificate and key it is given (plain HTTP with --plain).

Requests: POST <path>?<function>[&gz] with a JSON body (ServerTime: GET), answered with a JSON value, zlib
compressed when "&gz" was asked. Requests with a body must carry the service's HTTP user and password (asked for
with a Basic challenge); ServerTime carries the account's e-mail and digest instead.

A control request, POST /control with {"op": ...}, seeds and reads the state and arms faults:
  {"op": "seed", "accounts": [...], "projects": [...], "tasks": {...}, "messages": {...}, "auth": [u, p],
   "globattr": {...}}  replaces the state;
  {"op": "state"} returns it; {"op": "log"} returns the requests so far (and {"op": "clearlog"} forgets them);
  {"op": "digest", "password": p, "kind": "sha" or "md5"} gives the digest the service keeps for a password;
  {"op": "arm", "fault": kind, "count": n, "method": name (optional), ...} makes the next n calls (of that
  function) fail: "stall" (seconds, then answered; a stall ends early at {"op": "release"}, "disarm" and
  "seed"), "html5xx", "json5xx", "garbage", "cut", "zlib_unasked", "zlib_broken", "zlib_bomb" (the compressed
  reply followed by "bytes" blanks, 256 MiB by default), "error" (code), "negative_response" (code),
  "missing_members" (member), "reorder" (the reply's projects in reverse order), "drop" (the call is carried out
  and stored, then the connection closes without a reply).

It is also a small web server (the update server and the pages of project links): {"op": "files", "files":
{path: file}} adds files served to GET <path> (a query is ignored); "seed" forgets them. A file is
{"body": text} or {"base64": bytes}, with optional "type" (Content-Type), "status" (200), "redirect" (a Location
answered with 302), "basic": [user, password] (answered with a Basic challenge unless that header comes),
"nolength" (no Content-Length: the body ends when the connection closes), "cut" (half the declared body, then
the connection closes), "slow": [pieces, seconds] (the body in that many pieces with a pause before each). Each
request for a file is logged as {"file": path, "query", "authorization", "host", "cachecontrol", "agent"}.
"""

import argparse
import base64
import copy
import gc
import hashlib
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time
import zlib

DEFAULT_AUTH = ["kWNRoqTeMVBZuycfH", "QZXmhtyRJwPLKdsbnvGFeCiUozYrHTjlXD"]
SALT_BEFORE = "q4820175396"
SALT_AFTER = "vorbelzumik"

OWNER, READ_WRITE, READ_ONLY, PERSONAL, RESTRICTED, MODERATOR = 1, 2, 3, 4, 5, 10
EDITORS = (OWNER, MODERATOR)
ADMIN, POWER_ADMIN = 15, 20

ACTIVITY_MEMBERS = ["id", "username", "uid", "project", "starttime", "endtime", "description", "taskname",
                    "price", "exprice", "status", "statustype", "invoice", "tasktype", "deleted", "active",
                    "synccode"]


def digest(password, kind):
    data = (SALT_BEFORE + password + SALT_AFTER).encode("cp1252", errors="replace")
    return (hashlib.md5(data) if kind == "md5" else hashlib.sha256(data)).hexdigest()


class ServiceError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def require(condition, code):
    if not condition:
        raise ServiceError(code)


class Service:
    """The state and the functions of the service. Every call runs under one lock."""

    def __init__(self):
        self.lock = threading.Lock()
        # Counts the seeds: a request held back by a stall does nothing once the state was seeded anew.
        self.generation = 0
        self.reset({})
        self.log = []
        self.faults = []
        # Set to end the stalls waiting now; replaced by a fresh one for the next.
        self.unstall = threading.Event()

    def reset(self, seed):
        self.generation += 1
        self.auth = seed.get("auth", DEFAULT_AUTH)
        self.min_version = seed.get("minversion", "")
        self.accounts = {}
        for a in seed.get("accounts", []):
            kind = a.get("kind", "sha")
            self.accounts[a["email"].lower()] = {
                "email": a["email"], "name": a.get("name", a["email"]),
                "digest": a.get("digest") or digest(a.get("password", ""), kind), "kind": kind,
                "role": a.get("role", 10), "status": a.get("status", 1), "userID": a.get("userID", 0),
                "groupID": a.get("groupID", 1), "revoked": a.get("revoked", 0),
                "lastlogin": a.get("lastlogin", ""), "norecords": a.get("norecords", 0),
                "notransactions": a.get("notransactions", 0), "datatransfer": a.get("datatransfer", 0)}
        next_user = max([a["userID"] for a in self.accounts.values()] + [0]) + 1
        for a in self.accounts.values():
            if not a["userID"]:
                a["userID"] = next_user
                next_user += 1
        self.groups = seed.get("groups", [{"ID": 1, "Name": "Default", "color": 0, "maxUsers": 10}])
        self.projects = {}
        self.rev = 0
        self.next_activity = 1
        for p in seed.get("projects", []):
            project = {"id": p["id"], "name": p.get("name", "Project %d" % p["id"]), "color": p.get("color", 255),
                       "info": p.get("info", ""), "attr": p.get("attr", ""), "clientNumber": "",
                       "cloudsettings": p.get("cloudsettings", "PriceOption=0;PriceUsage=0;Invoicer=0"),
                       "users": {e.lower(): {"role": r, "cloudsettings": ""} for e, r in p.get("users", {}).items()},
                       "tasks": p.get("tasks", []), "activities": {}, "image": "", "imagehash": "",
                       "synccode": p.get("synccode", 1), "lastactivity": 0}
            for act in p.get("activities", []):
                self.store_activity(project, dict(act), act.get("username", ""))
            self.projects[p["id"]] = project
        self.next_project = max(list(self.projects) + [1000]) + 1
        self.tasks = {e.lower(): t for e, t in seed.get("tasks", {}).items()}
        self.next_task = 1 + max([t["id"] for ts in self.tasks.values() for t in ts] +
                                 [t["id"] for p in self.projects.values() for t in p["tasks"]] + [0])
        self.messages = {e.lower(): m for e, m in seed.get("messages", {}).items()}
        self.globattr = {e.lower(): v for e, v in seed.get("globattr", {}).items()}
        self.seen = {}
        self.files = {}

    def state(self):
        def project_state(p):
            q = {k: v for k, v in p.items() if k != "activities"}
            q["activities"] = sorted(p["activities"].values(), key=lambda a: a["id"])
            return q
        return {"accounts": list(self.accounts.values()), "projects": [project_state(p) for p in self.projects.values()],
                "tasks": self.tasks, "messages": self.messages, "groups": self.groups}

    # -- accounts

    def account(self, body, check_version=True):
        require(isinstance(body, dict), -106)
        account = self.accounts.get(str(body.get("email", "")).lower())
        require(account is not None, -103)
        require(not account["revoked"], -105)
        if account["kind"] == "md5":
            raise ServiceError(-109)
        require(body.get("hash") == account["digest"], -102)
        if check_version and self.min_version and str(body.get("version", "")) < self.min_version:
            raise ServiceError(-107)
        return account

    def project(self, account, project_id, roles=None):
        project = self.projects.get(project_id)
        require(project is not None, -201)
        user = project["users"].get(account["email"].lower())
        require(user is not None, -105)
        require(roles is None or user["role"] in roles, -105)
        return project

    # -- activities

    def store_activity(self, project, act, username):
        self.rev += 1
        found = None
        if int(act.get("id") or 0) > 0:
            found = project["activities"].get(int(act["id"]))
        if found is None:
            found = next((a for a in project["activities"].values() if a["uid"] == int(act.get("uid", 0))), None)
        if found is None:
            found = {"id": self.next_activity}
            self.next_activity += 1
            project["activities"][found["id"]] = found
        for name in ACTIVITY_MEMBERS:
            if name not in ("id", "project", "exprice", "synccode"):
                found[name] = act.get(name)
        found["uid"] = int(act.get("uid", 0))
        found["username"] = act.get("username") or username
        found["project"] = project["id"]
        found["exprice"] = 0
        found["synccode"] = None
        found["rev"] = self.rev
        project["lastactivity"] = max(project["lastactivity"], int(act.get("endtime") or 0))
        return found

    @staticmethod
    def activity_reply(act):
        return {name: act.get(name) for name in ACTIVITY_MEMBERS}

    def project_reply(self, project, account):
        user = project["users"][account["email"].lower()]
        return {"id": project["id"], "options": user["role"], "synccode": project["synccode"],
                "color": project["color"], "cloudsettings": project["cloudsettings"], "info": project["info"],
                "attr": project["attr"], "clientNumber": project["clientNumber"], "name": project["name"]}

    def retrieve(self, body):
        account = self.account(body)
        mode = int(body.get("mode", 0))
        key = account["email"].lower()
        entries = []
        for entry in body.get("projects") or []:
            project = self.projects.get(int(entry.get("ID", 0)))
            user = project["users"].get(key) if project else None
            if user is None:
                entries.append({"id": None})
                continue
            may_edit = user["role"] in EDITORS
            if "image" in entry and may_edit:
                project["image"] = entry["image"]
                project["imagehash"] = hashlib.md5(base64.b64decode(entry["image"] + "==")).hexdigest()
            if may_edit:
                project["attr"] = entry.get("attr", project["attr"])
                if "description" in entry:
                    project["info"] = entry["description"]
            if entry.get("clientNumber"):
                project["clientNumber"] = entry["clientNumber"]
            sent = set()
            if user["role"] != READ_ONLY:
                for act in entry.get("activities") or []:
                    sent.add(self.store_activity(project, act, account["name"])["id"])
            reply = self.project_reply(project, account)
            last = self.seen.get((key, project["id"]), 0)
            if mode == 1:
                changed = [a for a in project["activities"].values() if a["rev"] > last or a["id"] in sent]
            else:
                changed = [a for a in project["activities"].values() if not a["deleted"] or a["id"] in sent]
            if project["image"]:
                reply["image"] = project["image"]
                reply["imagehash"] = project["imagehash"]
            if project["tasks"]:
                reply["tasks"] = project["tasks"]
            reply["activities"] = [self.activity_reply(a) for a in sorted(changed, key=lambda a: a["id"])]
            self.seen[(key, project["id"])] = self.rev
            entries.append(reply)
        if mode == 2:
            return 0
        reply = {"Response": 0, "time": int(time.time()), "projects": entries}
        if mode == 0:
            reply["user"] = {"name": account["name"], "role": account["role"], "status": account["status"],
                             "userID": account["userID"]}
            reply["globattr"] = self.globattr.get(key, "")
            reply["tasks"] = self.tasks.get(key, [])
        messages = self.messages.pop(key, [])
        if messages:
            reply["messages"] = messages
        return reply

    # -- the other functions

    def call(self, method, body, query_user=None):
        f = getattr(self, "f_" + method, None)
        require(f is not None, -106)
        if method == "ServerTime":
            return f(query_user)
        return f(body)

    def f_getUserName(self, body):
        a = self.account(body)
        return {"name": a["name"], "role": a["role"], "status": a["status"], "userID": a["userID"]}

    def f_updateHash(self, body):
        account = self.accounts.get(str(body.get("email", "")).lower())
        require(account is not None, -103)
        require(body.get("hash16") == account["digest"], -102)
        require(isinstance(body.get("hash32"), str) and len(body["hash32"]) == 64, -106)
        account["digest"] = body["hash32"]
        account["kind"] = "sha"
        # A new password answers the demand for one (status bit value 2).
        account["status"] &= ~2
        return 0

    def f_resetHash(self, body):
        require(str(body.get("email", "")).lower() in self.accounts, -103)
        return 0

    def f_Retrieve(self, body):
        return self.retrieve(body)

    def f_ServerTime(self, account):
        require(account is not None, -5)
        return {"time": int(time.time())}

    def f_getURL(self, body):
        require(body is None, -106)
        return "https://127.0.0.1/quillon"

    def f_EchoJSON(self, body):
        return {"return": str(body.get("text", "")) if isinstance(body, dict) else ""}

    def f_benchmark(self, body):
        self.account(body)
        return [{"n": i, "text": "x" * 32} for i in range(100)]

    def f_getMessages(self, body):
        return self.messages.pop(self.account(body)["email"].lower(), [])

    def member_projects(self, account):
        key = account["email"].lower()
        return [p for p in self.projects.values() if key in p["users"]]

    def f_listProjects(self, body):
        a = self.account(body)
        result = []
        for p in self.member_projects(a):
            entry = self.project_reply(p, a)
            result.append({"Name": p["name"], "id": p["id"], "color": p["color"], "synccode": p["synccode"],
                           "lastactivity": p["lastactivity"], "CloudSettings": entry["cloudsettings"],
                           "info": p["info"], "attr": p["attr"], "options": entry["options"]})
        return result

    def f_listProjectsAndUsers(self, body):
        a = self.account(body)
        projects = [{"Name": p["name"], "id": p["id"], "color": p["color"], "synccode": p["synccode"],
                     "lastactivity": p["lastactivity"]} for p in self.member_projects(a)]
        users = [{"id": u["userID"], "Name": u["name"]} for u in self.accounts.values()
                 if u["groupID"] == a["groupID"]]
        return {"Projects": projects, "Users": users}

    def f_readProject(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)))
        return {"Name": p["name"], "ImageHash": p["imagehash"]}

    def f_addProject(self, body):
        a = self.account(body)
        name = body.get("projectname")
        require(isinstance(name, str) and name, -106)
        pid = self.next_project
        self.next_project += 1
        users = {a["email"].lower(): {"role": OWNER, "cloudsettings": ""}}
        for u in body.get("users") or []:
            other = next((x for x in self.accounts.values() if x["userID"] == u.get("ID")), None)
            require(other is not None, -103)
            users[other["email"].lower()] = {"role": int(u.get("options", READ_WRITE)),
                                             "cloudsettings": str(u.get("cloudSettings", ""))}
        self.projects[pid] = {"id": pid, "name": name, "color": int(body.get("projectcolor", 0)), "info": "",
                              "attr": "", "clientNumber": "", "cloudsettings": "PriceOption=0;PriceUsage=0;Invoicer=0",
                              "users": users, "tasks": [], "activities": {}, "image": "", "imagehash": "",
                              "synccode": 1, "lastactivity": 0}
        return {"id": pid}

    def f_deleteProject(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)), (OWNER,))
        del self.projects[p["id"]]
        return 0

    def edit_project(self, body, member, value):
        p = self.project(self.account(body), int(body.get("projectid", 0)), EDITORS)
        p[member] = value
        return 0

    def f_setProjectName(self, body):
        return self.edit_project(body, "name", str(body.get("projectname", "")))

    def f_setProjectColor(self, body):
        return self.edit_project(body, "color", int(body.get("color", 0)))

    def f_setProjectInfo(self, body):
        return self.edit_project(body, "info", str(body.get("info", "")))

    def f_setProjectAttr(self, body):
        return self.edit_project(body, "attr", str(body.get("attr", "")))

    def f_setProjectCloudSettings(self, body):
        return self.edit_project(body, "cloudsettings", str(body.get("cloudsettings", "")))

    def f_uploadProjectIcon(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)), EDITORS)
        data = base64.b64decode("".join(str(body.get("bytes", "")).split()) + "==")
        p["image"] = base64.b64encode(data).decode("ascii")
        p["imagehash"] = hashlib.md5(data).hexdigest()
        return 0

    def f_downloadProjectIcon(self, body):
        return self.project(self.account(body), int(body.get("projectid", 0)))["image"]

    def f_listProjectUsers(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)))
        return [{"name": self.accounts[e]["name"] if e in self.accounts else e, "Email": e, "options": u["role"],
                 "CloudSettings": u["cloudsettings"]} for e, u in p["users"].items()]

    def set_project_user(self, body, adding):
        p = self.project(self.account(body), int(body.get("projectid", 0)), EDITORS)
        email = str(body.get("useremail", "")).lower()
        require(email in self.accounts, -103)
        require((email in p["users"]) != adding, -106)
        p["users"][email] = {"role": int(body.get("options", READ_WRITE)),
                             "cloudsettings": str(body.get("cloudsettings", ""))}
        if body.get("inform"):
            self.messages.setdefault(email, []).append(
                {"kind": 1, "id": self.rev, "time": int(time.time()), "text": "You were added to " + p["name"]})
        return 0

    def f_addProjectUser(self, body):
        return self.set_project_user(body, True)

    def f_editProjectUser(self, body):
        return self.set_project_user(body, False)

    def f_deleteProjectUser(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)), EDITORS)
        require(p["users"].pop(str(body.get("useremail", "")).lower(), None) is not None, -103)
        return 0

    def f_validateProjectUser(self, body):
        a = self.account(body)
        return self.project(a, int(body.get("projectid", 0)))["users"][a["email"].lower()]["role"]

    def f_validateProjectUserEmail(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)))
        email = str(body.get("useremail", "")).lower()
        if email not in self.accounts:
            return -2
        user = p["users"].get(email)
        if user is None:
            return 0
        return -3 if user["role"] == OWNER else user["role"]

    def f_listTasks(self, body):
        a = self.account(body)
        pid = int(body.get("projectid", 0))
        if pid == 0:
            return self.tasks.get(a["email"].lower(), [])
        try:
            return self.project(a, pid)["tasks"]
        except ServiceError as e:
            return [{"id": e.code}]

    @staticmethod
    def task_of(value, task_id):
        require(isinstance(value, dict) and isinstance(value.get("name"), str), -106)
        return {"id": task_id, "name": value["name"], "price": value.get("price", 0),
                "tasktype": int(value.get("tasktype", 0)), "isdefault": bool(value.get("isdefault", False)),
                "vat": value.get("vat", 0)}

    def f_addTask(self, body):
        a = self.account(body)
        task = self.task_of(body.get("task"), self.next_task)
        self.next_task += 1
        self.tasks.setdefault(a["email"].lower(), []).append(task)
        return task["id"]

    def f_updateTask(self, body):
        a = self.account(body)
        value = body.get("task")
        tasks = self.tasks.setdefault(a["email"].lower(), [])
        index = next((i for i, t in enumerate(tasks) if isinstance(value, dict) and t["id"] == value.get("id")), None)
        require(index is not None, -106)
        tasks[index] = self.task_of(value, tasks[index]["id"])
        return 0

    def f_updateTasks(self, body):
        p = self.project(self.account(body), int(body.get("projectid", 0)), EDITORS)
        tasks = []
        for value in body.get("tasks") or []:
            tasks.append(self.task_of(value, int(value.get("id") or 0) or self.next_task))
            self.next_task += 1
        p["tasks"] = tasks
        return 0

    def f_deleteTask(self, body):
        a = self.account(body)
        tasks = self.tasks.get(a["email"].lower(), [])
        before = len(tasks)
        tasks[:] = [t for t in tasks if t["id"] != body.get("taskid")]
        require(len(tasks) < before, -106)
        return 0

    def admin(self, body, role=ADMIN):
        a = self.account(body)
        require(a["role"] >= role, -105)
        return a

    def account_users(self, a):
        return [u for u in self.accounts.values() if a["role"] >= POWER_ADMIN or u["groupID"] == a["groupID"]]

    def f_listUsers(self, body):
        a = self.admin(body)
        users = [{"Email": u["email"], "name": u["name"], "options": u["role"], "CloudSettings": ""}
                 for u in self.account_users(a)]
        if users:
            users[0]["resultcode"] = 0
        return users

    def f_listUsersEx(self, body):
        return self.f_listUsers(body)

    def f_listGroups(self, body):
        a = self.admin(body)
        users = [{"ID": u["userID"], "email": u["email"], "name": u["name"], "status": u["status"],
                  "role": u["role"], "lastlogin": u.get("lastlogin", ""), "groupID": u["groupID"],
                  "norecords": u.get("norecords", 0), "notransactions": u.get("notransactions", 0),
                  "datatransfer": u.get("datatransfer", 0), "revoked": u["revoked"]} for u in self.account_users(a)]
        if a["role"] >= POWER_ADMIN:
            return {"users": users, "Groups": self.groups}
        return {"users": users, "Group": next((g for g in self.groups if g["ID"] == a["groupID"]), {})}

    def f_getUserGroups(self, body):
        self.account(body)
        return []

    def f_addUser(self, body):
        a = self.admin(body)
        email = str(body.get("useremail", ""))
        require(email and email.lower() not in self.accounts, -100)
        user_id = max(u["userID"] for u in self.accounts.values()) + 1
        self.accounts[email.lower()] = {"email": email, "name": str(body.get("username", "")),
                                        "digest": str(body.get("userhash", "")), "kind": "sha",
                                        "role": min(int(body.get("userRole", 10)), a["role"]),
                                        "status": int(body.get("userstatus", 1)),
                                        "userID": user_id, "groupID": int(body.get("userGroupID", a["groupID"])),
                                        "revoked": 0}
        return user_id

    def f_addGroup(self, body):
        self.admin(body, POWER_ADMIN)
        group_id = max([g["ID"] for g in self.groups] + [0]) + 1
        self.groups.append({"ID": group_id, "Name": str(body.get("groupname", "")), "color": 0, "maxUsers": 10})
        return group_id

    def f_updateUsers(self, body):
        a = self.admin(body)
        for u in body.get("users") or []:
            account = self.accounts.get(str(u.get("email", "")).lower())
            require(account is not None, -103)
            account["name"] = u.get("name", account["name"])
            account["status"] = int(u.get("status", account["status"]))
            account["role"] = min(int(u.get("role", account["role"])), a["role"])
            if a["role"] >= POWER_ADMIN:
                account["groupID"] = int(u.get("groupID", account["groupID"]))
            if u.get("hash"):
                account["digest"] = u["hash"]
                account["kind"] = "sha"
            if u.get("newemail"):
                require(str(u["newemail"]).lower() not in self.accounts, -100)
                del self.accounts[account["email"].lower()]
                account["email"] = str(u["newemail"])
                self.accounts[account["email"].lower()] = account
        return 0

    def f_updateGroups(self, body):
        self.admin(body, POWER_ADMIN)
        for g in body.get("groups") or []:
            group = next((x for x in self.groups if x["ID"] == g.get("ID")), None)
            require(group is not None, -106)
            group.update({"Name": g.get("name", group["Name"]), "maxUsers": g.get("maxusers", group["maxUsers"]),
                          "color": g.get("color", group["color"])})
        return 0

    # -- faults

    def release_stalls(self):
        self.unstall.set()
        self.unstall = threading.Event()

    def take_fault(self, method):
        for fault in self.faults:
            if fault["count"] > 0 and fault.get("method", method) == method:
                fault["count"] -= 1
                return fault
        return None


SERVICE = Service()


def check_basic(header, user, password):
    if not header or not header.startswith("Basic "):
        return False
    try:
        given = base64.b64decode(header[6:]).decode("utf-8")
    except ValueError:
        return False
    return given == user + ":" + password


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "QuillonStandIn/1"

    def log_message(self, *args):
        pass

    def setup(self):
        # The TLS handshake runs here, in the request's own thread, so that a client that stalls or refuses it
        # holds up nobody else.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def send_body(self, status, body, content_type="application/json", declared=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if declared is None else declared))
        self.end_headers()
        self.wfile.write(body)

    def challenge(self):
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="Quillon"')
        body = b"Not authorized!"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", 0))
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        path, _, query = self.path.partition("?")
        with SERVICE.lock:
            served = SERVICE.files.get(path)
            if served is not None:
                SERVICE.log.append({"file": path, "query": query,
                                    "authorization": self.headers.get("Authorization") or "",
                                    "host": self.headers.get("Host") or "",
                                    "cachecontrol": self.headers.get("Cache-Control") or "",
                                    "agent": self.headers.get("User-Agent") or ""})
        if served is not None:
            self.serve_file(served)
        else:
            self.handle_call(None)

    def serve_file(self, served):
        if "basic" in served and not check_basic(self.headers.get("Authorization"), *served["basic"]):
            self.challenge()
            return
        if "redirect" in served:
            self.send_response(302)
            self.send_header("Location", served["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = base64.b64decode(served["base64"]) if "base64" in served else served.get("body", "").encode("utf-8")
        self.send_response(int(served.get("status", 200)))
        self.send_header("Content-Type", served.get("type", "application/octet-stream"))
        if served.get("nolength"):
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if served.get("cut"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        pieces, pause = served.get("slow", [1, 0])
        step = max(1, -(-len(body) // max(1, int(pieces))))
        for start in range(0, max(len(body), 1), step):
            if pause:
                time.sleep(float(pause))
            try:
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
            except OSError:
                return

    def do_POST(self):
        raw = self.read_body()
        if self.path.split("?")[0] == "/control":
            self.handle_control(raw)
        else:
            self.handle_call(raw)

    def handle_control(self, raw):
        request = json.loads(raw or b"{}")
        op = request.get("op")
        with SERVICE.lock:
            if op == "seed":
                SERVICE.reset(request)
                SERVICE.faults = []
                SERVICE.log = []
                SERVICE.release_stalls()
                result = 0
            elif op == "state":
                result = copy.deepcopy(SERVICE.state())
            elif op == "log":
                result = SERVICE.log
            elif op == "clearlog":
                SERVICE.log = []
                result = 0
            elif op == "arm":
                SERVICE.faults.append(dict(request, count=int(request.get("count", 1))))
                result = 0
            elif op == "digest":
                result = digest(str(request.get("password", "")), request.get("kind", "sha"))
            elif op == "files":
                SERVICE.files.update(request.get("files", {}))
                result = 0
            elif op == "disarm":
                SERVICE.faults = []
                SERVICE.release_stalls()
                result = 0
            elif op == "release":
                SERVICE.release_stalls()
                result = 0
            else:
                result = -106
        self.send_body(200, json.dumps(result).encode("utf-8"))

    def handle_call(self, raw):
        path, _, query = self.path.partition("?")
        items = query.split("&")
        method, gz = items[0], "gz" in items[1:]
        if raw is None:
            account = None
            with SERVICE.lock:
                for a in SERVICE.accounts.values():
                    if check_basic(self.headers.get("Authorization"), a["email"], a["digest"]):
                        account = a
            if account is None:
                self.challenge()
                return
        else:
            if not check_basic(self.headers.get("Authorization"), *SERVICE.auth):
                self.challenge()
                return
            account = None
        try:
            body = json.loads(raw.decode("utf-8")) if raw else None
        except ValueError:
            body = "<unreadable>"
        with SERVICE.lock:
            SERVICE.log.append({"method": method, "gz": gz, "verb": self.command, "path": path, "body": body,
                                "raw": (raw or b"").decode("utf-8", errors="replace"),
                                "user": (self.headers.get("Authorization") or "")[:6],
                                "agent": self.headers.get("User-Agent"),
                                "contenttype": self.headers.get("Content-Type")})
            fault = SERVICE.take_fault(method)
            generation = SERVICE.generation
            unstall = SERVICE.unstall
        kind = fault["fault"] if fault else None
        if kind == "stall":
            unstall.wait(float(fault.get("seconds", 5)))
            kind = None
            if SERVICE.generation != generation:
                self.close_connection = True
                return
        if kind == "html5xx":
            self.send_body(503, b"<html><head><title>503</title></head><body><h1>503 Service Unavailable</h1>"
                                b"</body></html>", "text/html")
            return
        if kind == "json5xx":
            self.send_body(500, b'{"Response": 0}')
            return
        if kind == "garbage":
            self.send_body(200, b"\x07garbage}{\x00\xff")
            return
        if kind == "error":
            result = int(fault.get("code", -108))
        elif kind == "negative_response":
            result = {"Response": int(fault.get("code", -106)), "time": int(time.time())}
        else:
            if kind == "missing_members" and isinstance(body, dict) and body.get("mode") == 2:
                # A posting run is answered with the whole reply here, so that there are members to leave out.
                body = dict(body, mode=0)
            with SERVICE.lock:
                try:
                    result = SERVICE.call(method, body, account)
                except ServiceError as e:
                    result = e.code
                except (ValueError, TypeError, KeyError, AttributeError):
                    result = -106
            if kind == "missing_members" and isinstance(result, dict):
                member = fault.get("member", "uid")
                for entry in result.get("projects", []):
                    for act in entry.get("activities", []):
                        act.pop(member, None)
            if kind == "reorder" and isinstance(result, dict):
                result.get("projects", []).reverse()
            if kind == "drop":
                self.close_connection = True
                self.connection.shutdown(2)
                return
        data = json.dumps(result).encode("utf-8")
        if kind == "zlib_bomb":
            data = blank_padded(data, int(fault.get("bytes", 256 << 20)))
        elif gz != (kind == "zlib_unasked"):
            data = zlib.compress(data)
        if kind == "zlib_broken":
            data = zlib.compress(json.dumps(result).encode("utf-8"))[:-6]
        if kind == "cut":
            self.send_body(200, data[: len(data) // 2], declared=len(data))
            self.close_connection = True
            return
        self.send_body(200, data)


def blank_padded(data, blanks):
    """The zlib stream of data followed by that many blanks: still the same JSON, a thousand times its size."""
    packer = zlib.compressobj(9)
    parts = [packer.compress(data)]
    piece = b" " * (1 << 20)
    while blanks > 0:
        parts.append(packer.compress(piece[:blanks]))
        blanks -= len(piece)
    parts.append(packer.flush())
    return b"".join(parts)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that refused the certificate or went away: nothing to report.
        pass


def main():
    # The state holds no reference cycles; without the cycle collector large states cost time in proportion.
    gc.disable()
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    # The stand-in ends with its parent: when standard input closes.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
